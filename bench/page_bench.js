// Times the page in headless Chromium against the native programs on one thread, side by side on
// the same corpus: from setting the file to the finished output, through the streamed writer (a
// file of the origin's own in place of the one a user picks) and through the download. With
// --big it also decodes a cipher of about 1 GB through the streamed writer and reports the
// browser's peak memory (all its processes' proportional set sizes) over its idle size.
// usage: node bench/page_bench.js PAGE ENCRYPTOR DECRYPTOR CORPUS [--rounds N] [--big]
//        (NODE_PATH finds playwright-core)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i < 0 ? null : args.splice(i, 2)[1]; };
const flag = (name) => { const i = args.indexOf(name); return i >= 0 && args.splice(i, 1).length > 0; };
const rounds = Number(option('--rounds') || 3);
const big = flag('--big');
const [pagePath, encryptor, decryptor, corpus] = args;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-page-bench-'));

const seconds = async (work) => { const start = process.hrtime.bigint(); await work(); return Number(process.hrtime.bigint() - start) / 1e9; };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const native = (program, input, output) => {
  const run = spawnSync(program, ['-T', '1', input, output]);
  if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
};

// The proportional set size of all the descendants of a process, in bytes.
function descendantsMemory(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(fs.readFileSync(`/proc/${entry}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone */ }
  }
  let total = 0;
  const visit = (pid) => {
    for (const child of children.get(pid) || []) {
      try {
        const rollup = fs.readFileSync(`/proc/${child}/smaps_rollup`, 'utf8');
        total += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) * 1024;
      } catch { /* gone */ }
      visit(child);
    }
  };
  visit(root);
  return total;
}

function serve(folder) {
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'],
    { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve) => {
    const seen = (chunk) => { const found = /port (\d+)/.exec(String(chunk)); if (found) resolve({ server, port: found[1] }); };
    server.stdout.on('data', seen);
    server.stderr.on('data', seen);
  });
}

async function main() {
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  const chromiumArgs = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update'];
  // The streamed writer in a browser with a profile on disk: without one the origin's files are
  // kept in memory, which the picker's files never are. The downloads in a browser of their own.
  const context = await chromium.launchPersistentContext(path.join(dir, 'profile'),
    { executablePath, args: chromiumArgs });
  const downloadsBrowser = await chromium.launch({ executablePath, args: chromiumArgs });

  // The streamed writer: the page served from 127.0.0.1, where the origin has files of its own.
  const { server, port } = await serve(path.dirname(path.resolve(pagePath)));
  const served = await context.newPage();
  served.on('console', (m) => console.log('  ' + m.text()));
  await served.goto(`http://127.0.0.1:${port}/${path.basename(pagePath)}`);
  // @return the seconds from setting the file to the output's end, and the output's size
  const streamed = async (file, direction) => {
    await served.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      await root.removeEntry('out').catch(() => {});
      window.kestromSaveHandle = await root.getFileHandle('out', { create: true });
    });
    await served.check(`input[name=direction][value=${direction}]`);
    await served.check('input[name=lines][value=unix]');
    const took = await seconds(async () => {
      await served.setInputFiles('#file', file);
      await served.waitForFunction(() => document.getElementById('cancel').disabled &&
        /(已写入|Written|失败|不是|failed)/.test(document.getElementById('message').textContent), null, { timeout: 0, polling: 20 });
    });
    return { took, size: await served.evaluate(async () => (await window.kestromSaveHandle.getFile()).size) };
  };
  // The download: the page from disk; finished when the browser has the download.
  const downloads = await (await downloadsBrowser.newContext({ acceptDownloads: true })).newPage();
  downloads.on('console', (m) => console.log('  ' + m.text()));
  await downloads.goto('file://' + path.resolve(pagePath));
  const downloaded = async (file, direction) => {
    await downloads.check(`input[name=direction][value=${direction}]`);
    await downloads.check('input[name=lines][value=unix]');
    return seconds(async () => {
      const download = downloads.waitForEvent('download', { timeout: 0 });
      await downloads.setInputFiles('#file', file);
      await download;
    });
  };

  const cipher = path.join(dir, 'cipher');
  native(encryptor, corpus, cipher);
  const times = { nativeEnc: [], nativeDec: [], streamEnc: [], streamDec: [], downloadEnc: [], downloadDec: [] };
  const out = path.join(dir, 'out');
  for (let round = 0; round < rounds; round += 1) {
    times.nativeEnc.push(await seconds(() => native(encryptor, corpus, out)));
    times.streamEnc.push((await streamed(corpus, 'encrypt')).took);
    times.downloadEnc.push(await downloaded(corpus, 'encrypt'));
    times.nativeDec.push(await seconds(() => native(decryptor, cipher, out)));
    times.streamDec.push((await streamed(cipher, 'decrypt')).took);
    times.downloadDec.push(await downloaded(cipher, 'decrypt'));
  }
  const m = Object.fromEntries(Object.entries(times).map(([name, values]) => [name, median(values)]));
  const ratio = (a, b) => `${(a / b).toFixed(2)} (${a.toFixed(2)} s / ${b.toFixed(2)} s)`;
  console.log(`corpus ${(fs.statSync(corpus).size / 1e6).toFixed(1)} MB, medians of ${rounds} rounds; goal <= 3.00; ` +
    `kestrom.html ${(fs.statSync(pagePath).size / 1e3).toFixed(0)} KB, goal <= 400 KB`);
  console.log(`page, streamed writer / native -T 1: encrypt ${ratio(m.streamEnc, m.nativeEnc)}, decrypt ${ratio(m.streamDec, m.nativeDec)}`);
  console.log(`page, download / native -T 1:        encrypt ${ratio(m.downloadEnc, m.nativeEnc)}, decrypt ${ratio(m.downloadDec, m.nativeDec)}`);

  if (big) {
    // About 1 GB of cipher: the corpus over and over, as text, then encrypted.
    const text = path.join(dir, 'big.txt');
    const bigCipher = path.join(dir, 'big.kes');
    const corpusSize = fs.statSync(corpus).size;
    const copies = Math.max(1, Math.ceil(1e9 / (fs.statSync(cipher).size / corpusSize) / corpusSize));
    const fd = fs.openSync(text, 'w');
    for (let i = 0; i < copies; i += 1) fs.writeSync(fd, fs.readFileSync(corpus));
    fs.closeSync(fd);
    native(encryptor, text, bigCipher);
    fs.rmSync(text);
    await downloadsBrowser.close();
    await new Promise((done) => setTimeout(done, 2000));
    // The browser's processes, and the small local server's, are this one's descendants.
    const root = process.pid;
    const idle = descendantsMemory(root);
    let peak = idle;
    const sampler = setInterval(() => { peak = Math.max(peak, descendantsMemory(root)); }, 100);
    const { took, size } = await streamed(bigCipher, 'decrypt');
    clearInterval(sampler);
    console.log(`${(fs.statSync(bigCipher).size / 1e9).toFixed(2)} GB of cipher to ${(size / 1e6).toFixed(0)} MB of text`);
    const mib = (bytes) => (bytes / 2 ** 20).toFixed(0);
    console.log(`1 GB cipher through the streamed writer: ${took.toFixed(1)} s, peak memory ${mib(peak)} MiB, ` +
      `idle ${mib(idle)} MiB, over idle ${mib(peak - idle)} MiB; goal <= 256 MiB`);
  }
  await context.close();
  if (!big) await downloadsBrowser.close();
  server.kill();
  fs.rmSync(dir, { recursive: true, force: true });
}
main().catch((error) => { console.error(error); process.exit(1); });
