// Firefox for the page's tests: Debian's firefox-esr, headless, driven by puppeteer-core over
// WebDriver BiDi, with a fresh profile that saves every download into one folder without asking.
// Only the harness lives here; the tests are elsewhere. NODE_PATH finds puppeteer-core.
//   const ff = require('./firefox');
//   const { browser, page } = await ff.launch({ downloads: dir });
//   const log = ff.collect(browser);                    // requests, console lines, errors
//   const next = ff.waitForDownload(dir);              // before the action that downloads
//   await ff.setFile(page, '#file', '/abs/path/notes.txt');
//   const saved = await next;                          // the finished file's path, or null
//   const bytes = await ff.memory(browser);            // PSS of the whole process tree
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

// Saving without a dialog into `dir`, and Firefox's own file:// rules as a user has them.
function basePrefs(dir) {
  return {
    'browser.download.dir': dir,
    'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.download.manager.showWhenStarting': false,
    'browser.download.alwaysOpenPanel': false,
    'browser.download.panel.shown': true,
    'browser.download.start_downloads_in_tmp_dir': false,
    // A page that saves twice without a click in between would otherwise be held for a prompt.
    'browser.download.enable_spam_prevention': false,
    'browser.helperApps.neverAsk.saveToDisk':
      'application/octet-stream,text/plain,application/x-unknown,binary/octet-stream',
    'browser.helperApps.showOpenOptionForViewableInternally': false,
    'pdfjs.disabled': true,
    // puppeteer turns this off; a user's Firefox has it on (each file:// page its own origin).
    'security.fileuri.strict_origin_policy': true,
  };
}

// Starts firefox-esr headless. `downloads` (made if missing) takes every download.
// `prefs` are added over the defaults above; `offline` cuts the page off the network (BiDi's
// emulation, for this page only). Returns { browser, page }.
async function launch({ downloads, prefs = {}, offline = false, headless = true, args = [],
  timeout = 60000, dumpio = false } = {}) {
  if (!downloads) throw new Error('launch: `downloads` folder is required');
  downloads = path.resolve(downloads);
  fs.mkdirSync(downloads, { recursive: true });
  const browser = await puppeteer.launch({
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: FIREFOX,
    headless,
    args,
    timeout,
    protocolTimeout: Math.max(timeout, 180000),
    dumpio,
    extraPrefsFirefox: { ...basePrefs(downloads), ...prefs },
  });
  const pages = await browser.pages();
  const page = pages[0] || await browser.newPage();
  if (offline) await page.setOfflineMode(true);
  return { browser, page };
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function sizeOf(file) {
  try { return fs.statSync(file).size; } catch { return -1; }
}

// The path of the next download in `dir` to finish. Firefox makes the final name at once, empty,
// and writes into a `.part` file of another, random name (`big.0rWhg4zb.bin.part`) that it
// renames over it at the end; so a download counts as done when a file that was not there when
// this was called has kept its size for `settle` ms while no `.part` file newer than this call
// is left in `dir`. Call it before the action that downloads. Resolves null after `timeout` ms.
function waitForDownload(dir, { timeout = 60000, settle = 300, poll = 50, ignore = [] } = {}) {
  dir = path.resolve(dir);
  const known = new Set([...listing(dir), ...ignore]);
  const deadline = Date.now() + timeout;
  return (async () => {
    const seen = new Map(); // name -> { size, since }
    while (Date.now() < deadline) {
      const names = listing(dir).filter((name) => !known.has(name));
      const writing = names.some(partial);
      for (const name of names) {
        if (partial(name)) continue;
        const size = sizeOf(path.join(dir, name));
        if (size < 0) continue;
        const before = seen.get(name);
        if (writing || !before || before.size !== size) {
          seen.set(name, { size, since: Date.now() });
        } else if (Date.now() - before.since >= settle) {
          return path.join(dir, name);
        }
      }
      await sleep(poll);
    }
    return null;
  })();
}

// A download still being written: Firefox's .part, Chromium's .crdownload.
const partial = (name) => name.endsWith('.part') || name.endsWith('.crdownload');

function listing(dir) {
  try { return fs.readdirSync(dir); } catch { return []; }
}

// Sets real files on an <input type=file> (BiDi input.setFiles), which fires input and change.
// Firefox fires `cancel` and no `change` when the same file is set again; `fresh` (default on)
// empties the input first so that a repeat still looks like a new choice to the page.
async function setFile(page, selector, paths, { fresh = true } = {}) {
  const list = (Array.isArray(paths) ? paths : [paths]).map((p) => path.resolve(p));
  for (const p of list) if (!fs.existsSync(p)) throw new Error(`setFile: no such file ${p}`);
  const input = await page.waitForSelector(selector);
  if (fresh) await input.evaluate((element) => { element.value = ''; });
  await input.uploadFile(...list);
  await input.dispose();
}

// Every process under `pid`, itself included.
function tree(pid) {
  const children = new Map();
  for (const entry of listing('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const all = [];
  const todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    all.push(p);
    todo.push(...(children.get(p) || []));
  }
  return all;
}

function pss(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const m = /^Pss:\s+(\d+) kB/m.exec(text);
    return m ? Number(m[1]) * 1024 : 0;
  } catch { return 0; }
}

// Summed PSS, in bytes, of the browser's process tree.
async function memory(browser) {
  const root = browser.process() && browser.process().pid;
  if (!root) throw new Error('memory: the browser has no local process');
  return tree(root).reduce((sum, pid) => sum + pss(pid), 0);
}

// Samples memory(browser) every `interval` ms until stop(), which gives { peak, last, samples }.
function watchMemory(browser, { interval = 100 } = {}) {
  let peak = 0; let last = 0; let samples = 0; let running = true;
  const done = (async () => {
    while (running) {
      last = await memory(browser);
      peak = Math.max(peak, last); samples += 1;
      await sleep(interval);
    }
  })();
  return { stop: async () => { running = false; await done; return { peak, last, samples }; } };
}

// Collects what the page does from now on: requests (every URL that any of the browser's pages
// or their workers ask for, as BiDi reports it), console lines, and errors: uncaught ones,
// console.error, and the CSP reports Firefox logs, workers' too. clear() empties them all.
function collect(browser) {
  const log = { requests: [], console: [], errors: [] };
  const connection = browser.connection;
  const onRequest = (event) => {
    if (event.redirectCount && log.requests.some((r) => r.id === event.request.request)) return;
    log.requests.push({ id: event.request.request, url: event.request.url,
      method: event.request.method, context: event.context || null });
  };
  const onLog = (entry) => {
    const item = { level: entry.level, type: entry.type === 'console' ? entry.method : entry.type,
      text: entry.text || '', realm: entry.source && entry.source.realm,
      context: (entry.source && entry.source.context) || null };
    log.console.push(item);
    if (entry.level === 'error') log.errors.push(item.text);
  };
  connection.on('network.beforeRequestSent', onRequest);
  connection.on('log.entryAdded', onLog);
  log.clear = () => { log.requests.length = 0; log.console.length = 0; log.errors.length = 0; };
  log.stop = () => {
    connection.off('network.beforeRequestSent', onRequest);
    connection.off('log.entryAdded', onLog);
  };
  return log;
}

module.exports = { launch, waitForDownload, setFile, memory, watchMemory, collect, tree, FIREFOX };
