// The page in headless Chromium and in Firefox ESR (puppeteer-core: DevTools for the one,
// WebDriver BiDi for the other), opened from disk with the network off, as a user meets it:
// files set on its input and dropped on it, results downloaded and compared byte for byte with
// what the programs write (Windows line ends against the Windows programs under Wine, when
// given), refusals with the programs' own words, cancelling, a result too large for the browser,
// no request but its own, no console error, axe-core in every state, and screenshots of every
// state in both languages, light and dark, on a desktop and on a phone at 200 % text.
// usage: node page_test.js PAGE ENCRYPTOR DECRYPTOR SHOTS_DIR [--windows ENCRYPTOR.EXE DECRYPTOR.EXE]
//        [--only chromium|firefox]        (NODE_PATH finds puppeteer-core and axe-core)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const firefox = require('./firefox.js');

const args = process.argv.slice(2);
const [pagePath, encryptor, decryptor, shots] = args.splice(0, 4);
const option = (name, count) => {
  const at = args.indexOf(name);
  return at < 0 ? null : args.slice(at + 1, at + 1 + count);
};
const windows = option('--windows', 2);
const only = (option('--only', 1) || [])[0];
const pageUrl = 'file://' + path.resolve(pagePath);
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-page-'));

let passed = 0;
let failed = 0;
const verbose = !!process.env.KESTROM_VERBOSE;
const check = (ok, what) => {
  if (ok) passed += 1; else { failed += 1; console.log(`FAILED: ${what}`); }
  if (ok && verbose) console.log(`ok: ${what}`);
};

// A program's output for `input`, one thread; under Wine for the Windows programs.
function native(program, input) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, 'in'), input);
  const exe = program.endsWith('.exe');
  const run = exe ? spawnSync('/usr/lib/wine/wine64', [path.resolve(program), '-T', '1', 'in', 'out'], { cwd: dir })
    : spawnSync(path.resolve(program), ['-T', '1', 'in', 'out'], { cwd: dir });
  if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
  return fs.readFileSync(path.join(dir, 'out'));
}
// The message a program gives for `input` (without its name before it).
function refusal(program, input, name) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, name), input);
  const run = spawnSync(path.resolve(program), ['-T', '1', name, 'out'], { cwd: dir });
  return run.stderr.toString().trim().replace(/^[a-z]+: /, '');
}

// Each browser the same way: a fresh one whose downloads land in `downloads`, its console
// errors and requests collected.
async function openChromium(downloads) {
  const flags = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ browser: 'chrome', headless: true, args: flags,
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', protocolTimeout: 300000 });
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  await page.setOfflineMode(true);
  const log = { requests: [], errors: [] };
  page.on('request', (request) => log.requests.push(request.url()));
  page.on('console', (message) => { if (message.type() === 'error') log.errors.push(message.text()); });
  page.on('pageerror', (error) => log.errors.push(String(error)));
  return { name: 'chromium', browser, page, log };
}
async function openFirefox(downloads, { dark = false } = {}) {
  // Firefox's BiDi cannot emulate the colour scheme: a dark one is a browser of its own.
  const prefs = dark ? { 'layout.css.prefers-color-scheme.content-override': 0 } : {};
  const { browser, page } = await firefox.launch({ downloads, offline: true, prefs });
  const collected = firefox.collect(browser);
  return { name: 'firefox', browser, page, log: collected };
}

// The page's state once a run has ended: its message, and whether it is an error.
const settled = (page) => page.waitForFunction(() => {
  const message = document.getElementById('message');
  return document.getElementById('cancel').disabled && message.textContent !== '' &&
    !/正在|\.\.\./.test(message.textContent);
}, { timeout: 120000 });
const state = (page) => page.evaluate(() => ({
  message: document.getElementById('message').textContent,
  error: document.getElementById('message').className === 'error',
  download: !!document.getElementById('download'),
  actions: [...document.querySelectorAll('#actions button, #actions a')].map((e) => e.textContent),
  name: document.getElementById('output').value,
  focus: document.activeElement && document.activeElement.tagName,
}));

// A file as a user gives it: chosen with the input, or dropped (several at once, or a folder,
// as the drop's items would carry them).
async function choose(page, file) {
  const input = await page.$('#file');
  await input.uploadFile(file);
  await input.dispose();
}
async function dropFiles(page, files, { folder = null } = {}) {
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.id = 'test-drop-source';
    input.hidden = true;
    document.body.append(input);
  });
  const input = await page.$('#test-drop-source');
  if (files.length > 0) await input.uploadFile(...files);
  await input.dispose();
  await page.evaluate((folderName) => {
    const source = document.getElementById('test-drop-source');
    const files = [...source.files];
    source.remove();
    // A dropped folder comes as a File of no bytes whose entry is a directory.
    if (folderName) files.push(new File([], folderName));
    const items = files.map((file, i) => ({ kind: 'file', getAsFile: () => file,
      webkitGetAsEntry: () => ({ isDirectory: folderName !== null && i === files.length - 1, isFile: true, name: file.name }) }));
    const transfer = { files, items, types: ['Files'] };
    const event = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(event, 'dataTransfer', { value: transfer });
    document.getElementById('drop').dispatchEvent(event);
  }, folder);
}
async function setOptions(page, { lines = 'unix', direction = 'auto' }) {
  await page.click(`input[name=lines][value=${lines}]`);
  await page.click(`input[name=direction][value=${direction}]`);
}

// Empties the downloads folder and then waits for the next download in it to finish:
// Chromium writes over a download of the same name, so each is looked for alone.
function nextDownload(dir) {
  for (const name of fs.readdirSync(dir)) fs.rmSync(path.join(dir, name), { force: true });
  const next = firefox.waitForDownload(dir, { timeout: 60000 });
  return async () => {
    const file = await next;
    return file ? { name: path.basename(file), bytes: fs.readFileSync(file) } : null;
  };
}
const listing = (dir) => fs.readdirSync(dir).filter((name) => !name.endsWith('.crdownload'));

async function axe(page, what, name) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  check(violations.length === 0, `${name}: axe-core in state ${what}: ${violations.join('; ')}`);
}

async function shoot(page, name, what) {
  await page.screenshot({ path: path.join(shots, `${name}-${what}.png`), fullPage: true });
}

// Idle, refused and done, in both languages, on a desktop and on a phone at 200 % text.
async function screenshots(name, page, scheme, file) {
  const small = file('shot.txt', '你好\n');
  const damaged = file('shot.kes', '00004100\n0000C4623B7FFE63\n0000410G\n');
  for (const [width, height, form] of [[1000, 800, 'desktop'], [390, 844, 'phone']]) {
    await page.setViewport({ width, height });
    for (const language of ['zh', 'en']) {
      await page.goto('about:blank'); // a fresh page: a new hash alone would not load it again
      await page.goto(`${pageUrl}${language === 'en' ? '#en' : ''}`);
      await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
      if (form === 'phone') await page.evaluate(() => { document.documentElement.style.fontSize = '200%'; });
      const at = `${language}-${scheme}-${form}`;
      await shoot(page, name, `${at}-idle`);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      check(overflow <= 0, `${name}: nothing overflows ${at}: ${overflow} px`);
      await setOptions(page, {});
      await choose(page, damaged);
      await settled(page);
      await shoot(page, name, `${at}-refused`);
      await choose(page, small);
      await settled(page);
      await shoot(page, name, `${at}-done`);
    }
  }
}

async function cases(open) {
  fs.mkdirSync(shots, { recursive: true });
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const files = fs.mkdtempSync(path.join(work, 'files-'));
  const { name, browser, page, log } = await open(downloads);
  const file = (fileName, bytes) => {
    const at = path.join(files, fileName);
    fs.writeFileSync(at, bytes);
    return at;
  };
  try {
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
    await axe(page, 'idle', name);

    // Runs one file and downloads its result: the bytes, and the name it was saved as.
    const convert = async (fileName, bytes, options = {}) => {
      const result = nextDownload(downloads);
      await setOptions(page, options);
      await choose(page, file(fileName, bytes));
      await settled(page);
      const now = await state(page);
      if (!now.download) return { state: now, result: null };
      if (name === 'chromium') await page.click('#download'); // Firefox starts it by itself
      return { state: now, result: await result() };
    };

    const text = Buffer.from('你好，世界\r\n\r\nKestrom 出品\r\n' + 'x'.repeat(70000) + '\r\nend', 'utf8');
    const cipher = native(encryptor, text);
    let run = await convert('notes.txt', text);
    check(run.result && run.result.bytes.equals(cipher), `${name}: a Chinese CR LF text encrypted as on Linux`);
    check(run.result && run.result.name === 'Kestrom', `${name}: the cipher is named Kestrom: ${run.result && run.result.name}`);
    check(run.state.message.startsWith('加密完毕 ！'), `${name}: says it is done: ${run.state.message}`);
    run = await convert('Kestrom', cipher);
    check(run.result && run.result.bytes.equals(native(decryptor, cipher)), `${name}: its cipher decrypted, taken from its lines`);
    check(run.state.name === 'Kestrom.txt', `${name}: the text suggested as Kestrom.txt: ${run.state.name}`);
    // Windows line ends: as the Windows programs read and write both files.
    if (windows) {
      const [encryptorExe, decryptorExe] = windows;
      const windowsCipher = native(encryptorExe, text);
      run = await convert('notes.txt', text, { lines: 'windows', direction: 'encrypt' });
      check(run.result && run.result.bytes.equals(windowsCipher), `${name}: encrypted with Windows line ends as encryptor.exe`);
      run = await convert('Kestrom', windowsCipher, { lines: 'windows', direction: 'decrypt' });
      check(run.result && run.result.bytes.equals(native(decryptorExe, windowsCipher)),
        `${name}: decrypted with Windows line ends as decryptor.exe`);
    }
    // A cipher saved by Notepad with its UTF-8 mark.
    run = await convert('notepad.kes', Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), cipher]));
    check(run.result && run.result.bytes.equals(native(decryptor, cipher)), `${name}: a cipher with a UTF-8 mark decrypted`);
    // Hexadecimal-looking first lines are text all the same.
    for (const head of ['20231220', 'CAFEBABE', 'deadbeef', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855']) {
      const hexText = Buffer.from(`${head}\n第二行\n`);
      run = await convert('hex.txt', hexText);
      check(run.result && run.result.bytes.equals(native(encryptor, hexText)), `${name}: a text starting ${head} is encrypted`);
    }

    // Refusals: the programs' words, and no result to take.
    const corrupt = Buffer.from('00004100\n0000C4623B7FFE63\n0000410G\n');
    run = await convert('bad.kes', corrupt, { direction: 'decrypt' });
    check(run.state.error && run.state.message === refusal(decryptor, corrupt, 'bad.kes'),
      `${name}: a corrupt cipher's message is the decryptor's: ${run.state.message}`);
    check(!run.state.download && run.state.actions.length === 0, `${name}: a refused file offers nothing`);
    await axe(page, 'refused', name);
    // A cipher that looked like one to the page, damaged later: said so, and it may be encrypted.
    const lateDamage = Buffer.concat([cipher.subarray(0, cipher.indexOf(10) + 1), Buffer.alloc(70000, 'G'), Buffer.from('\n')]);
    run = await convert('late.kes', lateDamage);
    check(run.state.error && run.state.message.startsWith(refusal(decryptor, lateDamage, 'late.kes')),
      `${name}: damage past the head: ${run.state.message}`);
    check(run.state.actions.includes('把它当作文本加密'), `${name}: offers to encrypt it: ${run.state.actions}`);
    await page.click('#actions button');
    await settled(page);
    check((await state(page)).message.startsWith('加密完毕'), `${name}: encrypting it instead works`);
    run = await convert('nul.txt', Buffer.from('one\ntw\0o\n'), { direction: 'encrypt' });
    check(run.state.message === refusal(encryptor, Buffer.from('one\ntw\0o\n'), 'nul.txt'), `${name}: a byte 0: ${run.state.message}`);

    // Every input gets an answer: a folder, two files, the same file twice.
    await dropFiles(page, [], { folder: 'letters' });
    await page.waitForFunction(() => /这是一个目录/.test(document.getElementById('message').textContent), { timeout: 10000 })
      .catch(() => {});
    check((await state(page)).message === '无法打开文件：letters（这是一个目录）', `${name}: a dropped folder: ${(await state(page)).message}`);
    await dropFiles(page, [file('a.txt', 'a\n'), file('b.txt', 'b\n')]);
    await page.waitForFunction(() => /一次只能/.test(document.getElementById('message').textContent), { timeout: 10000 })
      .catch(() => {});
    check((await state(page)).message === '一次只能拖放一个文件，没有写入任何文件', `${name}: two files dropped at once`);
    await dropFiles(page, [file('dropped.txt', 'dropped\n')]);
    await settled(page);
    check((await state(page)).message.startsWith('加密完毕'), `${name}: one file dropped is converted`);
    const again = file('again.txt', 'again\n');
    await setOptions(page, {});
    for (const round of [1, 2]) {
      await page.evaluate(() => { document.getElementById('message').textContent = ''; });
      await choose(page, again);
      await settled(page);
      check((await state(page)).message.startsWith('加密完毕'), `${name}: the same file chosen again runs again (${round})`);
    }

    // Names: what the field says, trimmed, is what is saved; typed, it stays.
    await page.$eval('#output', (field) => { field.value = ''; });
    await page.type('#output', '  mine.kes  ');
    run = await convert('notes.txt', text);
    check(run.result && run.result.name === 'mine.kes', `${name}: the typed name, trimmed: ${run.result && run.result.name}`);
    run = await convert('Kestrom', cipher);
    check(run.state.name === '  mine.kes  ', `${name}: a typed name is not overwritten: ${run.state.name}`);
    await page.$eval('#output', (field) => { field.value = ''; });
    await page.type('#output', '   ');
    await page.click('#download').catch(() => {});
    check((await state(page)).message === '没有输入文件名', `${name}: three spaces are no name: ${(await state(page)).message}`);
    check(listing(downloads).every((n) => n.trim() !== '' && n !== '_ _'), `${name}: nothing saved under a blank name`);
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
    run = await convert('Kestrom', cipher, { direction: 'decrypt' });
    check(run.state.name === 'Kestrom.txt', `${name}: decrypting never suggests the input's own name: ${run.state.name}`);

    // A result over what the browser can keep: refused up front, or failed, never done.
    await page.goto(`${pageUrl}?limit=100000`);
    await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
    run = await convert('big.txt', Buffer.alloc(200000, 'line of text\n'), { direction: 'encrypt' });
    check(run.state.error && /超过了这个浏览器能保存的/.test(run.state.message), `${name}: too large up front: ${run.state.message}`);
    run = await convert('big.txt', Buffer.alloc(50000, 'line of text\n'), { direction: 'auto' });
    check(run.state.error && /超过了这个浏览器能保存的/.test(run.state.message) && !run.state.download,
      `${name}: too large midway: ${run.state.message}`);
    check(listing(downloads).length === 0, `${name}: no download for a result too large`);

    // Cancelled mid-file: nothing, and the focus stays on a control. (Chromium from disk keeps
    // far less than this run's result, and would refuse it up front.)
    await page.goto(`${pageUrl}?limit=4000000000`);
    await page.waitForFunction(() => document.getElementById('capacity').textContent !== '');
    const big = file('big.txt', Buffer.alloc(150 << 20, 'line of text\n'));
    const count = listing(downloads).length;
    await setOptions(page, { direction: 'encrypt' });
    await choose(page, big);
    await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0, { timeout: 60000 });
    await shoot(page, name, 'zh-light-desktop-running');
    await axe(page, 'running', name);
    await page.click('#cancel');
    const cancelled = await state(page);
    check(cancelled.message === '已取消，没有写入任何文件', `${name}: a cancelled run says so: ${cancelled.message}`);
    check(cancelled.focus !== 'BODY', `${name}: focus stays on a control after cancelling: ${cancelled.focus}`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    check(listing(downloads).length === count, `${name}: a cancelled run gives no download`);
    await axe(page, 'cancelled', name);
    await shoot(page, name, 'zh-light-desktop-cancelled');
    // A new file during a run ends the run before it.
    await choose(page, big);
    await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0, { timeout: 60000 });
    await choose(page, file('small.txt', 'small\n'));
    await settled(page);
    check((await state(page)).message.startsWith('加密完毕') &&
      (await page.$eval('#current', (e) => e.textContent)).startsWith('small.txt'), `${name}: a new file replaces a run`);
    // Two files given a moment apart: the later one is converted, and no worker is left behind.
    await choose(page, big);
    await choose(page, file('later.txt', 'later\n'));
    await settled(page);
    check((await page.$eval('#current', (e) => e.textContent)).startsWith('later.txt'), `${name}: the later of two files is converted`);
    if (name === 'chromium') {
      await page.waitForFunction(() => true);
      check(page.workers().length === 0, `${name}: no worker left after two files at once: ${page.workers().length}`);
    }

    // The language switch says everything again, the message and the actions too.
    await page.click('#language');
    const english = await state(page);
    check(english.message.startsWith('Encrypted.') && english.actions.some((a) => a.startsWith('Download')),
      `${name}: switched to English: ${english.message} ${english.actions}`);
    await axe(page, 'done', name);
    await page.click('#language');

    const foreign = log.requests.map((request) => request.url || request)
      .filter((url) => !url.startsWith(pageUrl) && !url.startsWith('blob:') && !url.startsWith('data:font/'));
    // (Firefox loads a small font of its own as a data: URL.)
    check(foreign.length === 0, `${name}: the page asked for nothing else: ${foreign.join(', ')}`);
    check(log.errors.length === 0, `${name}: no console errors: ${log.errors.join(' | ')}`);

    // Every state to look at: Chinese and English, light and dark, a desktop and a phone at 200 % text.
    await screenshots(name, page, 'light', file);
    if (name === 'firefox') {
      const dark = await openFirefox(downloads, { dark: true });
      try {
        await screenshots(name, dark.page, 'dark', file);
      } finally {
        await dark.browser.close();
      }
    } else {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
      await screenshots(name, page, 'dark', file);
    }
  } finally {
    await browser.close();
  }
}

async function main() {
  for (const [browser, open] of [['chromium', openChromium], ['firefox', openFirefox]]) {
    if (only && only !== browser) continue;
    try {
      await cases(open);
    } catch (error) {
      failed += 1;
      console.log(`FAILED: ${browser}: ${error.stack}`);
    }
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}
main();
