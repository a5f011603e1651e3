// A headful Chromium on its own Xvfb display, whose file pickers are the real GTK dialogs,
// driven as a person would: xdotool types a full path into the dialog and presses its buttons,
// and Chromium's own "Allow this site to edit files?" prompt is found on screen and clicked.
// No window manager: the dialogs open at 0,0 without decorations.
// Harness only: no test logic. Needs Xvfb, xdotool, x11-utils (xprop, xwininfo) and
// imagemagick (import, convert), and NODE_PATH finding playwright-core.
//
//   const gtk = require('./chromium_gtk');
//   const x = await gtk.startDisplay();
//   const { context, page } = await gtk.launch({ display: x.display, downloads, userDataDir });
//   await page.click('#pick');                      // a real click: the page gets user activation
//   await gtk.dialog.pick('/some/folder');          // or a file's full path, to save or to open
//   await gtk.acceptPermissionPrompt();             // after a readwrite folder pick
//   ...; await context.close(); x.stop();
//
// Every wait polls against a deadline and throws an Error naming what it waited for.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');

let currentDisplay = process.env.DISPLAY || null;

const debug = process.env.CHROMIUM_GTK_DEBUG
  ? (...args) => console.error(`[chromium_gtk ${new Date().toISOString().slice(11, 23)}]`, ...args) : () => {};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function displayOf(options) {
  const display = (options && options.display) || currentDisplay;
  if (!display) throw new Error('chromium_gtk: no display (call startDisplay() or pass { display })');
  return display;
}

function run(display, program, args, { allowFail = false, input } = {}) {
  try {
    return execFileSync(program, args, {
      env: { ...process.env, DISPLAY: display }, input, maxBuffer: 64 << 20, timeout: 15000,
      stdio: ['pipe', 'pipe', 'pipe'],
    });
  } catch (error) {
    if (allowFail) return null;
    throw new Error(`chromium_gtk: ${program} ${args.join(' ')} failed: ${error.stderr || error.message}`);
  }
}

const text = (buffer) => (buffer ? buffer.toString().trim() : '');

// Polls check() (sync or async) until it returns a truthy value or the deadline passes.
async function poll(what, timeout, check, interval = 40) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() >= deadline) throw new Error(`chromium_gtk: timed out after ${timeout} ms waiting for ${what}`);
    await sleep(interval);
  }
}

// ---- the X display ------------------------------------------------------------------------

// Starts Xvfb on a display number it picks itself (-displayfd), so parallel runs never collide.
async function startDisplay({ width = 1280, height = 900, timeout = 10000 } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let stderr = '';
  xvfb.stderr.on('data', (data) => { stderr += data; });
  const number = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => { xvfb.kill(); reject(new Error(`chromium_gtk: Xvfb gave no display in ${timeout} ms`)); }, timeout);
    xvfb.stdio[3].on('data', (data) => {
      out += data;
      if (out.includes('\n')) { clearTimeout(timer); resolve(out.trim()); }
    });
    xvfb.on('error', (error) => { clearTimeout(timer); reject(error); });
    xvfb.on('exit', (code) => { clearTimeout(timer); reject(new Error(`chromium_gtk: Xvfb exited (${code}): ${stderr}`)); });
  });
  const display = `:${number}`;
  currentDisplay = display;
  let stopped = false;
  // Never left behind, even when the test dies on an uncaught error.
  const onExit = () => { if (!stopped) xvfb.kill('SIGTERM'); };
  process.on('exit', onExit);
  return {
    display, width, height, process: xvfb,
    stop() {
      if (stopped) return;
      stopped = true;
      process.removeListener('exit', onExit);
      xvfb.kill('SIGTERM');
      if (currentDisplay === display) currentDisplay = process.env.DISPLAY || null;
    },
  };
}

// ---- the browser --------------------------------------------------------------------------

const baseArgs = ['--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-gpu', '--window-position=0,0'];

// Headful Chromium on `display`, a fresh profile unless userDataDir is given. Downloads go
// straight into `downloads` under their own names, without asking (Browser.setDownloadBehavior
// 'allow' through the browser's CDP session; the profile's preferences say the same).
// env: extra environment (LANGUAGE defaults to 'en' so GTK's own labels are English).
async function launch({ display, downloads, userDataDir, args = [], env = {}, width = 1280, height = 900,
  executablePath = process.env.CHROMIUM || '/usr/bin/chromium' } = {}) {
  const { chromium } = require('playwright-core');
  display = displayOf({ display });
  userDataDir = userDataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'chromium-gtk-profile-'));
  downloads = path.resolve(downloads || path.join(userDataDir, 'Downloads'));
  fs.mkdirSync(downloads, { recursive: true });
  const defaultDir = path.join(userDataDir, 'Default');
  fs.mkdirSync(defaultDir, { recursive: true });
  const prefsFile = path.join(defaultDir, 'Preferences');
  if (!fs.existsSync(prefsFile)) {
    fs.writeFileSync(prefsFile, JSON.stringify({
      download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true },
      savefile: { default_directory: downloads },
      browser: { has_seen_welcome_page: true },
    }));
  }
  const allArgs = [...baseArgs, `--window-size=${width},${height}`, ...args];
  if (process.getuid && process.getuid() === 0) allArgs.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, {
    headless: false, executablePath, args: allArgs, viewport: null,
    env: { ...process.env, LANGUAGE: 'en', ...env, DISPLAY: display },
    acceptDownloads: true, downloadsPath: downloads,
  });
  const browser = context.browser();
  if (browser) {
    const cdp = await browser.newBrowserCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  }
  const page = context.pages()[0] || await context.newPage();
  return { context, browser, page, display, downloads, userDataDir };
}

// ---- windows ------------------------------------------------------------------------------

function windowInfo(display, id) {
  const props = text(run(display, 'xprop', ['-id', id, 'WM_CLASS', '_NET_WM_WINDOW_TYPE',
    'WM_TRANSIENT_FOR', '_NET_WM_NAME', 'WM_NAME'], { allowFail: true }));
  if (!props) return null;
  const info = { id: String(id) };
  const cls = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(props);
  info.instance = cls ? cls[1] : '';
  info.class = cls ? cls[2] : '';
  const type = /_NET_WM_WINDOW_TYPE\(ATOM\) = (\S+)/.exec(props);
  info.type = type ? type[1].replace('_NET_WM_WINDOW_TYPE_', '') : '';
  const transient = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props);
  info.transientFor = transient ? String(parseInt(transient[1], 16)) : null;
  const name = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props) || /WM_NAME\([A-Z_]+\) = "(.*)"/.exec(props);
  info.name = name ? name[1] : '';
  const geometry = text(run(display, 'xwininfo', ['-id', id], { allowFail: true }));
  const num = (label) => { const m = new RegExp(label + ':\\s+(-?\\d+)').exec(geometry); return m ? +m[1] : 0; };
  info.x = num('Absolute upper-left X');
  info.y = num('Absolute upper-left Y');
  info.width = num('Width');
  info.height = num('Height');
  info.mapped = /Map State: IsViewable/.test(geometry);
  return info;
}

// The mapped top-level windows of Chromium's process (GTK's and its own).
function windows(options) {
  const display = displayOf(options);
  const ids = text(run(display, 'xdotool', ['search', '--onlyvisible', '--class', 'chromium'], { allowFail: true }));
  return ids.split('\n').filter(Boolean).map((id) => windowInfo(display, id)).filter((w) => w && w.mapped);
}

// A GTK file chooser: a dialog window transient for a browser window (not for another dialog).
function fileDialogs(list) {
  const dialogIds = new Set(list.filter((w) => w.type === 'DIALOG').map((w) => w.id));
  return list.filter((w) => w.type === 'DIALOG' && w.transientFor && !dialogIds.has(w.transientFor));
}

function findFileDialog(options) {
  const list = windows(options);
  const found = fileDialogs(list);
  if (!found.length) return null;
  const dialog = found[found.length - 1];
  // The entry's completion list (a popup holding the keyboard), and a confirmation on top.
  dialog.popup = list.find((w) => w.type === 'COMBO' && w.transientFor === dialog.id) || null;
  dialog.confirm = list.find((w) => w.type === 'DIALOG' && w.transientFor === dialog.id) || null;
  return dialog;
}

const isOpen = (display, id) => { const w = windowInfo(display, id); return w && w.mapped; };

function key(display, ...keys) { run(display, 'xdotool', ['key', '--clearmodifiers', ...keys]); }
function click(display, x, y) {
  run(display, 'xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '1']);
}
function focus(display, id) { run(display, 'xdotool', ['windowfocus', '--sync', id], { allowFail: true }); }

// The dialog's default button is its bottom-right one (Open, Save, Replace) in every GTK
// chooser and message dialog; Enter does not reliably press it here, a click does.
function clickAcceptButton(display, w) { click(display, w.x + w.width - 40, w.y + w.height - 24); }

async function waitForDialog(display, timeout) {
  return poll('a GTK file dialog to open', timeout, () => findFileDialog({ display }));
}

const dialog = {
  // Waits for the file dialog, types `target` (a full path: the file to save or open, or the
  // folder to pick) and confirms it. replace: true answers a "replace?" confirmation if GTK shows
  // one; without it such a confirmation is an error. Resolves with the dialog's window info.
  async pick(target, { timeout = 10000, replace = false, display } = {}) {
    display = displayOf({ display });
    const absolute = path.resolve(target);
    let typed = absolute;
    try { if (fs.statSync(absolute).isDirectory() && !typed.endsWith('/')) typed += '/'; } catch (_) { /* a new name */ }
    const deadline = Date.now() + timeout;
    const left = () => Math.max(0, deadline - Date.now());
    const w = await waitForDialog(display, left());
    debug('dialog', w.id, w.name);
    focus(display, w.id);
    // Ctrl+L shows the location entry (open, folder) or focuses the name entry (save).
    key(display, 'ctrl+l');
    key(display, 'ctrl+a');
    run(display, 'xdotool', ['type', '--clearmodifiers', '--delay', '4', typed]);
    debug('typed', typed);
    // Confirm; a completion list under the entry, which holds the keyboard and the pointer,
    // is closed first, and a "replace?" question is answered if allowed.
    for (;;) {
      const now = findFileDialog({ display });
      if (!now || now.id !== w.id) return w;
      debug('pick', absolute, 'popup', !!now.popup, 'confirm', now.confirm && now.confirm.name);
      if (now.confirm) {
        if (!replace) throw new Error(`chromium_gtk: GTK asks to confirm "${now.confirm.name}" for ${absolute} (pass { replace: true })`);
        clickAcceptButton(display, now.confirm);
        await poll('the confirmation to close', left(), () => !isOpen(display, now.confirm.id));
        continue;
      }
      if (now.popup) {
        // The completion list holds the keyboard and mouse: Escape closes only the list.
        key(display, 'Escape');
        await poll('the completion list to close', left(), () => !isOpen(display, now.popup.id));
        continue;
      }
      if (!left()) throw new Error(`chromium_gtk: the GTK dialog did not take ${absolute}`);
      clickAcceptButton(display, now);
      // Closed, a confirmation or a completion list: whichever comes first.
      await poll('the GTK dialog to close', Math.min(left(), 1500), () => {
        const after = findFileDialog({ display });
        return !after || after.id !== w.id || after.confirm || after.popup;
      }).catch(() => {});
    }
  },

  // Waits for the file dialog and cancels it with Escape.
  async cancel({ timeout = 10000, display } = {}) {
    display = displayOf({ display });
    const deadline = Date.now() + timeout;
    const w = await waitForDialog(display, timeout);
    focus(display, w.id);
    for (;;) {
      key(display, 'Escape');
      try {
        await poll('the GTK dialog to close', Math.min(1500, Math.max(0, deadline - Date.now())), () => !isOpen(display, w.id));
        return w;
      } catch (error) {
        if (Date.now() >= deadline) throw error;
      }
    }
  },

  find: findFileDialog,
  wait: async ({ timeout = 10000, display } = {}) => waitForDialog(displayOf({ display }), timeout),
};

// ---- Chromium's own prompt ------------------------------------------------------------------

function grab(display) {
  const raw = run(display, 'import', ['-display', display, '-window', 'root', '-depth', '8', 'rgb:-']);
  const geometry = text(run(display, 'xwininfo', ['-root']));
  const width = +/Width: (\d+)/.exec(geometry)[1];
  const height = +/Height: (\d+)/.exec(geometry)[1];
  return { raw, width, height };
}

// The "Allow this site to edit files?" prompt (readwrite) and "Allow this site to view and copy
// files?" (read) are drawn inside the browser window, not as X windows, over a dimmed page:
// "Don't Allow" a filled dark blue button (focused: Enter denies), "Allow" a light blue one to its
// right (Tab then Enter, or a click, allows).
function findAllowButton({ raw, width, height }) {
  // Light blue #d3e3fd, or #c8d7f0 while the pointer is over it.
  const tonal = (i) => raw[i] >= 0xc0 && raw[i] <= 0xdc && raw[i + 1] >= 0xd0 && raw[i + 1] <= 0xea &&
    raw[i + 2] >= 0xe8 && raw[i + 2] - raw[i] >= 30;
  const dark = (i) => raw[i] < 40 && raw[i + 1] > 60 && raw[i + 1] < 110 && raw[i + 2] > 170;
  const rows = [];
  for (let y = 0; y < height; y++) {
    let tonalRun = 0; let darkRun = 0; let darkEnd = -1e9;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      darkRun = dark(i) ? darkRun + 1 : 0;
      if (darkRun >= 30) darkEnd = x;
      tonalRun = tonal(i) ? tonalRun + 1 : 0;
      if (tonalRun >= 50 && x - tonalRun - darkEnd < 40 && !(x + 1 < width && tonal(i + 3))) {
        rows.push({ y, x: x - tonalRun / 2 });
      }
    }
  }
  if (rows.length < 10) return null;
  // The largest band of consecutive rows: the button.
  let best = [rows[0]]; let band = [rows[0]];
  for (let k = 1; k < rows.length; k++) {
    if (rows[k].y - rows[k - 1].y <= 1 && Math.abs(rows[k].x - rows[k - 1].x) < 20) band.push(rows[k]);
    else band = [rows[k]];
    if (band.length > best.length) best = band.slice();
  }
  if (best.length < 10) return null;
  return { x: best[Math.floor(best.length / 2)].x, y: (best[0].y + best[best.length - 1].y) / 2 };
}

// Waits up to `timeout` for Chromium's permission prompt and clicks its Allow button, then waits
// for it to go. Resolves true if it accepted one, false if none showed (unless required: true).
// stopWhen: an optional async function; when it returns true the wait ends early (e.g. the page's
// picker already resolved, as it does when the folder was granted before).
// Chromium ignores clicks on a prompt shown less than about half a second ago, so the click
// comes once the prompt has been on screen for `settle` ms, and is repeated until it goes.
async function acceptPermissionPrompt({ timeout = 5000, display, required = false, stopWhen, settle = 600 } = {}) {
  display = displayOf({ display });
  const deadline = Date.now() + timeout;
  let firstSeen = 0;
  let clicks = 0;
  for (;;) {
    const button = findFileDialog({ display }) ? null : findAllowButton(grab(display));
    if (button) {
      if (!firstSeen) firstSeen = Date.now();
      if (Date.now() - firstSeen >= settle) {
        click(display, button.x, button.y);
        clicks += 1;
        // Away from the button (its hover colour), to the screen's bottom-left corner.
        run(display, 'xdotool', ['mousemove', '0', String(grab(display).height - 1)]);
        const gone = await poll('the permission prompt to close', 800, () => !findAllowButton(grab(display)), 60)
          .then(() => true, () => false);
        if (gone) return true;
      }
    } else if (clicks) {
      return true;
    } else if (stopWhen && await stopWhen()) {
      return false;
    }
    if (Date.now() >= deadline) {
      if (clicks) throw new Error(`chromium_gtk: the permission prompt stayed after ${clicks} clicks on Allow`);
      if (required) throw new Error(`chromium_gtk: no permission prompt within ${timeout} ms`);
      return false;
    }
    await sleep(60);
  }
}

// The whole X screen to a PNG.
function screenshot(display, file) {
  display = display || displayOf();
  run(display, 'import', ['-display', display, '-window', 'root', file]);
  return file;
}

module.exports = {
  startDisplay, launch, dialog, acceptPermissionPrompt, screenshot, windows, poll,
  _findAllowButton: findAllowButton, _grab: grab,
};
