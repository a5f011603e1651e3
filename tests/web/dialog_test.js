// The page's saving in a headful Chromium under Xvfb, through the real GTK folder dialog and
// Chromium's own "Allow this site to edit files?" prompt, opened from disk as a user opens it:
// a save into a new folder and a second one there without a dialog, a file already there kept
// and then replaced, the dialog escaped, the input itself chosen as the output, a refused input,
// a cancelled run. Every file but the one saved stays byte for byte (and time) as it was, and
// the saved ones are what the encryptor writes. Screenshots of the whole X screen: the folder
// dialog, the permission prompt, and the page after a save.
// usage: node dialog_test.js PAGE ENCRYPTOR DECRYPTOR SHOTS_DIR   (NODE_PATH finds playwright-core)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { spawnSync } = require('child_process');
const gtk = require('./chromium_gtk');

const [pagePath, encryptor, decryptor, shots] = process.argv.slice(2);
if (!shots) {
  console.error('usage: node dialog_test.js PAGE ENCRYPTOR DECRYPTOR SHOTS_DIR');
  process.exit(2);
}
const pageUrl = 'file://' + path.resolve(pagePath);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-dialog-'));
const folders = path.join(work, 'folders');
const downloads = path.join(work, 'downloads');
fs.mkdirSync(folders);
fs.mkdirSync(downloads);
fs.mkdirSync(shots, { recursive: true });

let passed = 0;
let failed = 0;
const verbose = !!process.env.KESTROM_VERBOSE;
const check = (ok, what) => {
  if (ok) passed += 1; else { failed += 1; console.log(`FAILED: ${what}`); }
  if (ok && verbose) console.log(`ok: ${what}`);
  return ok;
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A wait that may end without its condition: resolves with the value, or null at the deadline.
const waitFor = (what, timeout, condition) => gtk.poll(what, timeout, condition, 50).catch(() => null);

// ---- the programs -------------------------------------------------------------------------

function native(program, input) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(dir, 'in'), input);
  const run = spawnSync(path.resolve(program), ['-T', '1', 'in', 'out'], { cwd: dir });
  if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
  return fs.readFileSync(path.join(dir, 'out'));
}
// What a program says (without its name before it) for these arguments, run in `cwd`.
function says(program, args, cwd) {
  const run = spawnSync(path.resolve(program), ['-T', '1', ...args], { cwd });
  return run.stderr.toString().trim().replace(/^[a-z]+: /, '');
}

// ---- files --------------------------------------------------------------------------------

// Every file under `dir`: its bytes' hash, size and time, to compare before and after.
function snapshot(dir) {
  const found = {};
  const walk = (at, rel) => {
    for (const entry of fs.readdirSync(at, { withFileTypes: true })) {
      const full = path.join(at, entry.name);
      const name = rel ? `${rel}/${entry.name}` : entry.name;
      if (entry.isDirectory()) { found[name + '/'] = 'dir'; walk(full, name); continue; }
      const stat = fs.statSync(full);
      const hash = crypto.createHash('sha256').update(fs.readFileSync(full)).digest('hex').slice(0, 16);
      found[name] = `${stat.size} ${stat.mtimeMs} ${hash}`;
    }
  };
  walk(dir, '');
  return found;
}
function differences(before, after) {
  const names = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...names].filter((n) => before[n] !== after[n])
    .map((n) => (!(n in after) ? `${n} gone` : !(n in before) ? `${n} new` : `${n} changed`));
}
const unchanged = (dir, before, what) => {
  const diff = differences(before, snapshot(dir));
  return check(diff.length === 0, `${what}: ${diff.join(', ')}`);
};
function folder(name, contents = {}) {
  const dir = path.join(folders, name);
  fs.mkdirSync(dir);
  const old = new Date(Date.now() - 3 * 864e5);
  for (const [file, bytes] of Object.entries(contents)) {
    fs.writeFileSync(path.join(dir, file), bytes);
    fs.utimesSync(path.join(dir, file), old, old);
  }
  return dir;
}
const listing = (dir) => fs.readdirSync(dir).sort();
const swaps = (dir) => fs.readdirSync(dir).filter((n) => n.endsWith('.crswap'));

// ---- the page -----------------------------------------------------------------------------

let x = null;
let context = null;
let page = null;

async function open(query = '') {
  await page.goto(pageUrl + query);
  await page.waitForFunction(() => document.getElementById('capacity').textContent !== '', null, { timeout: 20000 });
}
const state = () => page.evaluate(() => ({
  message: document.getElementById('message').textContent,
  error: document.getElementById('message').className === 'error',
  download: !!document.getElementById('download'),
  buttons: [...document.querySelectorAll('#actions button')].map((e) => e.dataset.text),
  labels: [...document.querySelectorAll('#actions button, #actions a')].map((e) => e.textContent),
}));
// A run's end: the cancel button off and a message that is not "…ing".
const settled = () => page.waitForFunction(() => {
  const message = document.getElementById('message').textContent;
  return document.getElementById('cancel').disabled && message !== '' && !/正在|\.\.\./.test(message);
}, null, { timeout: 60000 });
async function choose(file, { direction = 'auto', name = null } = {}) {
  await page.check('input[name=lines][value=unix]');
  await page.check(`input[name=direction][value=${direction}]`);
  if (name !== null) await page.fill('#output', name);
  await page.setInputFiles('#file', file);
}
// Waits for the message to be one that matches `pattern`, and returns the state.
async function messageLike(pattern, timeout = 15000) {
  await waitFor(`a message like ${pattern}`, timeout, async () => pattern.test((await state()).message));
  return state();
}
// A real click on one of the result's buttons (user activation, as the folder picker needs).
const press = (key) => page.click(`#actions button[data-text=${key}]`, { timeout: 5000 });

// The folder dialog: a full path typed into it, then Chromium's prompt allowed. `shotDialog` and
// `shotPrompt` name screenshots of the whole screen while each is open.
async function pickFolder(dir, { shotDialog = null, shotPrompt = null } = {}) {
  const before = (await state()).message;
  const w = await gtk.dialog.wait({ timeout: 10000 });
  check(/Select where this site can save changes/.test(w.name), `the folder dialog's title: ${w.name}`);
  if (shotDialog) gtk.screenshot(x.display, path.join(shots, shotDialog));
  await gtk.dialog.pick(dir);
  if (shotPrompt) {
    const seen = await waitFor('the permission prompt', 8000, () => gtk._findAllowButton(gtk._grab(x.display)));
    check(seen, 'Chromium asks to allow editing files in the folder');
    gtk.screenshot(x.display, path.join(shots, shotPrompt));
  }
  return gtk.acceptPermissionPrompt({ timeout: 8000, required: !!shotPrompt,
    stopWhen: async () => (await state()).message !== before });
}
// Closes a dialog a failed case may have left open.
async function closeDialogs() {
  for (let i = 0; i < 3 && gtk.dialog.find({ display: x.display }); i++) {
    await gtk.dialog.cancel({ timeout: 3000 }).catch(() => {});
  }
}

// ---- the cases ----------------------------------------------------------------------------

const inputs = path.join(work, 'inputs');
fs.mkdirSync(inputs);
const text = Buffer.from('你好，世界\n\nKestrom 出品\n' + 'line of text\n'.repeat(5000) + 'end\n', 'utf8');
const notes = path.join(inputs, 'notes.txt');
fs.writeFileSync(notes, text);
const cipher = native(encryptor, text);

async function savedIntoNewFolder() {
  const out = folder('out1');
  await open();
  await choose(notes);
  await settled();
  let now = await state();
  check(now.message.startsWith('加密完毕 ！'), `encrypted: ${now.message}`);
  check(await page.inputValue('#output') === 'Kestrom', 'the cipher is suggested as Kestrom');
  check(now.buttons.includes('saveTo') && now.download, `offers saving and downloading: ${now.labels}`);
  await press('saveTo');
  await pickFolder(out, { shotDialog: 'folder-dialog.png', shotPrompt: 'permission-prompt.png' });
  now = await messageLike(/^已写入 |失败|无法/);
  check(now.message === '已写入 out1/Kestrom' && !now.error, `says where it wrote: ${now.message}`);
  check(listing(out).join() === 'Kestrom', `the folder holds the cipher alone: ${listing(out)}`);
  check(fs.existsSync(path.join(out, 'Kestrom')) && fs.readFileSync(path.join(out, 'Kestrom')).equals(cipher),
    'the saved file is what the encryptor writes');
  check(now.labels.includes('保存到 out1') && now.buttons.includes('otherFolder'),
    `then offers the same folder again and another one: ${now.labels}`);
  await page.mouse.move(0, 0);
  gtk.screenshot(x.display, path.join(shots, 'saved.png'));

  // Again into the same folder, under another name: no dialog, no prompt.
  const first = snapshot(out);
  await page.fill('#output', 'second.kes');
  await waitFor('the download link to take the new name', 5000,
    async () => (await state()).labels.includes('下载 second.kes'));
  await press('saveAgain');
  let dialogSeen = false;
  await waitFor('the second save', 15000, async () => {
    if (gtk.dialog.find({ display: x.display })) dialogSeen = true;
    return /^已写入 |失败|无法/.test((await state()).message);
  });
  now = await state();
  check(!dialogSeen, 'saving into the same folder again opens no dialog');
  if (dialogSeen) await closeDialogs();
  check(now.message === '已写入 out1/second.kes', `says the second name: ${now.message}`);
  check(fs.existsSync(path.join(out, 'second.kes')) && fs.readFileSync(path.join(out, 'second.kes')).equals(cipher),
    'the second file is what the encryptor writes');
  check(first.Kestrom === snapshot(out).Kestrom, 'the first file stays as it was');
  check(listing(out).join() === 'Kestrom,second.kes', `no other file, no .crswap: ${listing(out)}`);
  check(listing(downloads).length === 0, `nothing downloaded: ${listing(downloads)}`);
}

async function overAnExistingFile() {
  const old = Buffer.from('an older file, not to be lost\n');
  const out = folder('out2', { Kestrom: old });
  const before = snapshot(out);
  await open();
  await choose(notes);
  await settled();
  await press('saveTo');
  await pickFolder(out);
  let now = await messageLike(/已经存在|^已写入 |失败|无法|同一个/);
  check(now.message === 'out2/Kestrom 已经存在。要用结果替换它吗？', `asks before replacing: ${now.message}`);
  check(now.labels.join() === '替换,不替换', `asks with 替换 and 不替换: ${now.labels}`);
  check(await page.evaluate(() => document.activeElement && document.activeElement.dataset.text) === 'keep',
    'the focus is on 不替换');
  if (now.buttons.includes('keep')) await press('keep');
  now = await messageLike(/没有保存/, 5000);
  check(now.message === '没有保存，结果还在，可以再保存或下载。', `不替换 says not saved: ${now.message}`);
  await sleep(300); // nothing is to happen: a moment for a write that should not come
  unchanged(out, before, '不替换 leaves the folder as it was');

  // Asked again (the same folder, no dialog), and this time replaced.
  check(now.labels.includes('保存到 out2'), `then offers the folder again: ${now.labels}`);
  if (now.buttons.includes('saveAgain')) await press('saveAgain');
  now = await messageLike(/已经存在/, 10000);
  check(now.message === 'out2/Kestrom 已经存在。要用结果替换它吗？', `asks again: ${now.message}`);
  if (now.buttons.includes('replace')) await press('replace');
  now = await messageLike(/^已写入 |失败|无法/);
  check(now.message === '已写入 out2/Kestrom', `替换 writes it: ${now.message}`);
  check(fs.readFileSync(path.join(out, 'Kestrom')).equals(cipher), '替换 puts what the encryptor writes in its place');
  check(listing(out).join() === 'Kestrom', `no other file, no .crswap: ${listing(out)}`);
  check(listing(downloads).length === 0, `nothing downloaded: ${listing(downloads)}`);
}

async function dialogEscaped() {
  const out = folder('out3');
  const before = snapshot(folders);
  await open();
  await choose(notes);
  await settled();
  await press('saveTo');
  const w = await gtk.dialog.cancel({ timeout: 10000 });
  check(/Select where this site can save changes/.test(w.name), `the folder dialog opened: ${w.name}`);
  const now = await messageLike(/没有保存|已写入|失败|无法/);
  check(now.message === '没有保存，结果还在，可以再保存或下载。' && !now.error, `Escape says not saved: ${now.message}`);
  check(now.buttons.includes('saveTo') && now.download, `the result is still offered: ${now.labels}`);
  await sleep(300);
  check(listing(out).length === 0, `no file in the folder: ${listing(out)}`);
  unchanged(folders, before, 'Escape leaves every folder as it was');
  check(listing(downloads).length === 0, `nothing in the downloads folder: ${listing(downloads)}`);
}

async function inputAsOutput() {
  const out = folder('out4', { 'notes.txt': text });
  const input = path.join(out, 'notes.txt');
  const before = snapshot(out);
  const expected = says(encryptor, ['out4/notes.txt', 'out4/notes.txt'], folders);
  await open();
  await choose(input, { name: 'notes.txt' });
  await settled();
  check((await state()).message.startsWith('加密完毕 ！'), 'encrypted the input');
  await press('saveTo');
  await pickFolder(out);
  const now = await messageLike(/同一个|已经存在|^已写入 |失败|无法/);
  check(now.error && now.message === expected, `refused as the encryptor refuses it: "${now.message}" (encryptor: "${expected}")`);
  await sleep(300);
  unchanged(out, before, 'the input stays as it was (bytes and time)');
  check(swaps(out).length === 0, `no .crswap left: ${swaps(out)}`);
  check(listing(downloads).length === 0, `nothing downloaded: ${listing(downloads)}`);
}

async function refusedInput() {
  const bad = Buffer.from('00004100\n0000410G\n');
  const out = folder('out5', { 'bad.kes': bad, 'bad.txt': 'an existing text\n', Kestrom: 'an existing cipher\n' });
  const before = snapshot(out);
  const expected = says(decryptor, ['bad.kes', 'out'], out);
  fs.rmSync(path.join(out, 'out'), { force: true });
  await open();
  await choose(path.join(out, 'bad.kes'), { direction: 'decrypt' });
  await settled();
  const now = await state();
  check(now.error && now.message === expected, `refused with the decryptor's words: "${now.message}" (decryptor: "${expected}")`);
  check(/第 2 行不是密文，文件已损坏/.test(now.message), `names line 2: ${now.message}`);
  check(now.buttons.length === 0 && !now.download, `no save button, no download: ${now.labels}`);
  // Whatever is offered, taken as a user would: into that folder, replacing if asked.
  if (now.buttons.includes('saveTo')) {
    await press('saveTo');
    await pickFolder(out).catch((error) => console.log(`(saving the refused run: ${error.message})`));
    const asked = await messageLike(/已经存在|^已写入 |失败|无法/);
    if (asked.buttons.includes('replace')) await press('replace');
    await messageLike(/^已写入 |失败|无法/, 5000);
  }
  if (now.download) {
    await page.click('#download');
    await waitFor('a download', 3000, () => listing(downloads).length > 0);
  }
  await sleep(300);
  unchanged(out, before, 'a refused input leaves the folder as it was');
  check(listing(downloads).length === 0, `no download: ${listing(downloads)}`);
}

async function cancelled() {
  const big = path.join(inputs, 'big.txt');
  fs.writeFileSync(big, Buffer.alloc(150 << 20, 'line of text\n'));
  const before = snapshot(folders);
  const beforeInputs = snapshot(inputs);
  await open('?limit=4000000000'); // from disk Chromium keeps far less, and refuses it up front
  await choose(big, { direction: 'encrypt' });
  await page.waitForFunction(() => Number(document.getElementById('progress').value) > 0, null, { timeout: 60000 });
  check(!(await page.isDisabled('#cancel')), 'a long run can be cancelled');
  await page.click('#cancel');
  let now = await messageLike(/取消|完毕|失败/, 5000);
  check(now.message === '已取消，没有写入任何文件', `says cancelled: ${now.message}`);
  check(now.buttons.length === 0 && !now.download, `offers nothing: ${now.labels}`);
  await sleep(1000); // a download, were one to start, shows in this time
  now = await state();
  check(now.message === '已取消，没有写入任何文件', `still cancelled a moment later: ${now.message}`);
  check(listing(downloads).length === 0, `no download: ${listing(downloads)}`);
  unchanged(folders, before, 'a cancelled run leaves every folder as it was');
  unchanged(inputs, beforeInputs, 'a cancelled run leaves its input as it was');
  fs.rmSync(big);
}

async function main() {
  const started = Date.now();
  const watchdog = setTimeout(() => {
    console.log('FAILED: the test took over 170 s');
    console.log(`${passed} passed, ${failed + 1} failed`);
    process.exit(1);
  }, 170000);
  try {
    x = await gtk.startDisplay();
    ({ context, page } = await gtk.launch({ display: x.display, downloads,
      userDataDir: path.join(work, 'profile') }));
    for (const [name, run] of [['a save into a new folder', savedIntoNewFolder],
      ['over an existing file', overAnExistingFile], ['Escape in the dialog', dialogEscaped],
      ['the input as the output', inputAsOutput], ['a refused input', refusedInput], ['a cancelled run', cancelled]]) {
      // Each case's downloads alone: a stray one is blamed on the case that made it.
      for (const stray of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, stray), { force: true });
      try {
        await run();
      } catch (error) {
        check(false, `${name}: ${error.stack}`);
        await closeDialogs();
      }
      check(Object.keys(snapshot(folders)).every((n) => !n.endsWith('.crswap')),
        `${name}: no .crswap anywhere`);
    }
  } catch (error) {
    check(false, error.stack);
  } finally {
    if (context) await context.close().catch(() => {});
    if (x) x.stop();
    clearTimeout(watchdog);
  }
  fs.rmSync(work, { recursive: true, force: true });
  if (verbose) console.log(`${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}
main();
