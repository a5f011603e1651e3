// The page in headless Chromium, opened from disk with the network off: a file set on its input
// comes back as a download byte for byte what the native programs write; a corrupt cipher says
// its line and gives nothing; a cancelled run gives nothing; the page asks for nothing but itself.
// Screenshots in Chinese and English, at a desktop's and a phone's width, go to SHOTS_DIR.
// usage: node page_test.js PAGE ENCRYPTOR DECRYPTOR SHOTS_DIR   (NODE_PATH finds playwright-core)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const { chromium } = require('playwright-core');

const [pagePath, encryptor, decryptor, shots] = process.argv.slice(2);
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-page-'));
let passed = 0;
let failed = 0;
const check = (ok, what) => {
  if (ok) passed += 1; else { failed += 1; console.log(`FAILED: ${what}`); }
};

function native(program, input) {
  const inPath = path.join(dir, 'native-in');
  const outPath = path.join(dir, 'native-out');
  fs.writeFileSync(inPath, input);
  const run = spawnSync(program, ['-T', '1', inPath, outPath]);
  if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
  return fs.readFileSync(outPath);
}

async function main() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
  const context = await browser.newContext({ acceptDownloads: true });
  await context.setOffline(true);
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const url = 'file://' + path.resolve(pagePath);
  await page.goto(url);

  // Sets the file and the options, and returns the download's bytes, or null when none came.
  const convert = async (name, bytes, { lines = 'unix', direction = 'auto' } = {}) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    await page.check(`input[name=lines][value=${lines}]`);
    await page.check(`input[name=direction][value=${direction}]`);
    const download = page.waitForEvent('download', { timeout: 60000 }).catch(() => null);
    const stopped = page.waitForFunction(() => document.getElementById('cancel').disabled &&
      document.getElementById('message').textContent !== '', null, { timeout: 60000 });
    await page.setInputFiles('#file', file);
    await stopped;
    const got = await Promise.race([download, new Promise((done) => setTimeout(() => done(null), 2000))]);
    if (!got) return null;
    const saved = path.join(dir, 'download');
    await got.saveAs(saved);
    return { bytes: fs.readFileSync(saved), name: got.suggestedFilename() };
  };

  const text = Buffer.from('你好，世界\r\n\r\nKestrom 出品\r\n' + 'x'.repeat(70000) + '\r\nend', 'utf8');
  const cipher = native(encryptor, text);
  const encrypted = await convert('notes.txt', text);
  check(encrypted && encrypted.bytes.equals(cipher), 'encrypting a Chinese CR LF text as on Linux');
  check(encrypted && encrypted.name === 'Kestrom', 'the cipher file is named Kestrom');
  const decrypted = await convert('Kestrom', cipher);
  check(decrypted && decrypted.bytes.equals(native(decryptor, cipher)), 'decrypting it, taken as cipher from its lines');
  // Windows line ends: as the Windows programs read and write text.
  const unixText = Buffer.from(text.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  const windowsCipher = await convert('notes.txt', text, { lines: 'windows' });
  check(windowsCipher && windowsCipher.bytes.equals(native(encryptor, unixText)), 'encrypting with Windows line ends');
  const windowsText = await convert('Kestrom', cipher, { lines: 'windows' });
  const withCrLf = Buffer.from(native(decryptor, cipher).toString('latin1').replace(/\n/g, '\r\n'), 'latin1');
  check(windowsText && windowsText.bytes.equals(withCrLf), 'decrypting with Windows line ends');

  const corrupt = await convert('bad.kes', Buffer.from('00004100\n0000C4623B7FFE63\n0000410G\n'));
  const message = await page.textContent('#message');
  check(corrupt === null, 'a corrupt cipher gives no download');
  check(message.includes('bad.kes：第 3 行不是密文，文件已损坏'), `a corrupt cipher's message: ${message}`);

  // Cancelled mid-file: nothing.
  const big = path.join(dir, 'big.txt');
  fs.writeFileSync(big, Buffer.alloc(200 << 20, 'line of text\n'));
  const download = page.waitForEvent('download', { timeout: 3000 }).catch(() => null);
  await page.check('input[name=direction][value=encrypt]');
  await page.setInputFiles('#file', big);
  await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0, null, { timeout: 60000 });
  await page.click('#cancel');
  check(await download === null, 'a cancelled run gives no download');
  check((await page.textContent('#message')).includes('已取消'), 'a cancelled run says so');

  const foreign = requests.filter((request) => request !== url && !request.startsWith('blob:') &&
    !request.startsWith('data:'));
  check(foreign.length === 0, `the page asked for nothing else: ${foreign.join(', ')}`);

  // The streamed writer, through a file of the origin's own (OPFS) in place of the picker's: the
  // origin private file system is not there for file://, so the page comes from a local server.
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'],
    { cwd: path.dirname(path.resolve(pagePath)), stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve) => {
    const seen = (chunk) => { const found = /port (\d+)/.exec(String(chunk)); if (found) resolve(found[1]); };
    server.stdout.on('data', seen);
    server.stderr.on('data', seen);
  });
  const served = await browser.newPage();
  await served.goto(`http://127.0.0.1:${port}/${path.basename(pagePath)}`);
  const streamed = async (name, bytes, old) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    await served.evaluate(async (oldText) => {
      const root = await navigator.storage.getDirectory();
      window.kestromSaveHandle = await root.getFileHandle('out', { create: true });
      const writable = await window.kestromSaveHandle.createWritable();
      await writable.write(oldText);
      await writable.close();
    }, old);
    await served.check('input[name=lines][value=unix]');
    await served.setInputFiles('#file', file);
    await served.waitForFunction(() => document.getElementById('cancel').disabled &&
      /(已写入|不是密文)/.test(document.getElementById('message').textContent), null, { timeout: 60000 });
    await served.waitForTimeout(200);
    // Its SHA-256, as a long file is too large to hand over whole.
    return served.evaluate(async () => {
      const file = await window.kestromSaveHandle.getFile();
      const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
      return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
    });
  };
  const sha256 = (bytes) => require('crypto').createHash('sha256').update(bytes).digest('hex');
  check((await streamed('notes.txt', text, 'old')) === sha256(cipher), 'the streamed writer writes the cipher');
  check((await streamed('bad.kes', Buffer.from('00004100\n0000410G\n'), 'old')) === sha256('old'),
    'a refused file leaves the streamed file as it was');
  // Long enough for the worker to wait for the page's writing and to read into lent buffers
  // again: a cipher of many output parts, and back from more input than the reader's buffers.
  const long = Buffer.from(Array.from({ length: 250000 }, (_, i) => `第 ${i} 行，Kestrom line ${i}\n`).join(''), 'utf8');
  const longCipher = native(encryptor, long);
  check((await streamed('long.txt', long, 'old')) === sha256(longCipher), 'a long text through the streamed writer');
  check((await streamed('long.kes', longCipher, 'old')) === sha256(long), 'its cipher back through the streamed writer');
  server.kill();

  fs.mkdirSync(shots, { recursive: true });
  for (const [width, height, form] of [[1000, 800, 'desktop'], [390, 844, 'phone']]) {
    await page.setViewportSize({ width, height });
    await page.goto(url);
    await page.screenshot({ path: path.join(shots, `page-zh-${form}.png`), fullPage: true });
    await page.click('#language');
    await page.screenshot({ path: path.join(shots, `page-en-${form}.png`), fullPage: true });
  }
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}
main().catch((error) => { console.log(`FAILED: ${error.stack}`); process.exit(1); });
