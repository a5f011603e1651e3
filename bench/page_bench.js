// Times the page in headless Chromium and Firefox ESR against the native programs on one thread,
// side by side on the same corpus: from setting the file to the complete output on disk (the
// download, started the moment the page offers it), each figure beside its goal. Firefox opens
// the page from disk; Chromium from a server on 127.0.0.1, where it keeps results on disk as
// Firefox does everywhere (from disk it keeps them in memory, up to 256 MiB). With --memory
// it also encrypts MB of text in Firefox and reports the browser's peak memory (all its
// processes' proportional set sizes) over its idle size, beside the result's size.
// usage: node bench/page_bench.js PAGE ENCRYPTOR DECRYPTOR CORPUS [--rounds N] [--memory MB]
//        (NODE_PATH finds puppeteer-core)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const firefox = require('../tests/web/firefox.js');

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i < 0 ? null : args.splice(i, 2)[1]; };
const rounds = Number(option('--rounds') || 3);
const memoryText = Number(option('--memory') || 0);
const [pagePath, encryptor, decryptor, corpus] = args;
let pageUrl = 'file://' + path.resolve(pagePath);
const urls = { firefox: pageUrl };

// The page's folder served on 127.0.0.1, for Chromium.
function serve(folder) {
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'],
    { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve) => {
    const seen = (chunk) => { const found = /port (\d+)/.exec(String(chunk)); if (found) resolve({ server, port: found[1] }); };
    server.stdout.on('data', seen);
    server.stderr.on('data', seen);
  });
}
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-page-bench-'));
const GOALS = { chromium: 3.0, firefox: 4.0 };

const seconds = async (work) => { const start = process.hrtime.bigint(); await work(); return Number(process.hrtime.bigint() - start) / 1e9; };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const native = (program, input, output) => {
  const run = spawnSync(program, ['-T', '1', input, output]);
  if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
};

async function open(name, downloads) {
  if (name === 'firefox') return (await firefox.launch({ downloads })).page;
  const flags = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ browser: 'chrome', headless: true, args: flags,
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', protocolTimeout: 600000 });
  // The profile's own context: a new one would be off the record, where Chromium keeps the
  // page's file system in memory and writes to it ten times slower.
  const page = (await browser.pages())[0];
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  return page;
}

// From setting the file to its result complete in the downloads folder.
async function pageRun(name, page, downloads, file, direction) {
  for (const entry of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, entry), { force: true });
  await page.goto('about:blank');
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
  await page.click(`input[name=direction][value=${direction}]`);
  await page.click('input[name=lines][value=unix]');
  const input = await page.$('#file');
  let saved = null;
  const time = await seconds(async () => {
    const next = firefox.waitForDownload(downloads, { timeout: 600000, settle: 100, poll: 20 });
    await input.uploadFile(file);
    await page.waitForFunction(() => document.getElementById('download'), { timeout: 600000, polling: 20 });
    if (name === 'chromium') await page.click('#download');
    saved = await next;
  });
  if (!saved) throw new Error(`${name}: no download`);
  return { time, size: fs.statSync(saved).size };
}

async function main() {
  const { server, port } = await serve(path.dirname(path.resolve(pagePath)));
  urls.chromium = `http://127.0.0.1:${port}/${path.basename(pagePath)}`;
  const cipher = path.join(dir, 'corpus.kes');
  native(encryptor, corpus, cipher);
  const rows = [];
  for (const name of ['chromium', 'firefox']) {
    const downloads = fs.mkdtempSync(path.join(dir, `${name}-`));
    const page = await open(name, downloads);
    pageUrl = urls[name];
    for (const [direction, program, input] of [['encrypt', encryptor, corpus], ['decrypt', decryptor, cipher]]) {
      const ratios = [];
      for (let round = 0; round < rounds; round += 1) {
        // Side by side: the program, then the page, on the same file in the same minutes.
        const nativeTime = await seconds(async () => native(program, input, path.join(dir, 'native-out')));
        const { time, size } = await pageRun(name, page, downloads, input, direction);
        if (size !== fs.statSync(path.join(dir, 'native-out')).size) throw new Error(`${name} ${direction}: wrong size`);
        ratios.push(time / nativeTime);
      }
      rows.push({ name, direction, median: median(ratios), low: Math.min(...ratios), high: Math.max(...ratios) });
    }
    await page.browser().close();
  }
  const mb = (fs.statSync(corpus).size / 1e6).toFixed(0);
  console.log(`\n| browser, ${mb} MB text | median ÷ native -T 1 (range) | goal |`);
  console.log('| --- | --- | --- |');
  for (const row of rows) {
    console.log(`| ${row.name} ${row.direction} | ${row.median.toFixed(2)} (${row.low.toFixed(2)}–${row.high.toFixed(2)}) | ≤ ${GOALS[row.name].toFixed(1)} |`);
  }

  if (memoryText > 0) {
    const text = path.join(dir, 'memory.txt');
    spawnSync('python3', [path.join(__dirname, 'make_corpus.py'), text, String(memoryText)]);
    const downloads = fs.mkdtempSync(path.join(dir, 'memory-'));
    const { browser, page } = await firefox.launch({ downloads });
    pageUrl = urls.firefox;
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const idle = await firefox.memory(browser);
    const watch = firefox.watchMemory(browser, { interval: 100 });
    const { time, size } = await pageRun('firefox', page, downloads, text, 'encrypt');
    const { peak } = await watch.stop();
    console.log(`\nFirefox, ${memoryText} MB of text encrypted in ${time.toFixed(1)} s: peak ${((peak - idle) / 2 ** 20).toFixed(0)} MiB` +
      ` over idle (${(idle / 2 ** 20).toFixed(0)} MiB), result ${(size / 2 ** 20).toFixed(0)} MiB;` +
      ` goal: ≤ the result + 512 MiB = ${(size / 2 ** 20 + 512).toFixed(0)} MiB`);
    await browser.close();
  }
  server.kill();
  fs.rmSync(dir, { recursive: true, force: true });
}
main().catch((error) => { console.error(error); process.exit(1); });
