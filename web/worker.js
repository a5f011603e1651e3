// The page's worker: runs the core over the dropped file and keeps the result, so the page never
// freezes. The page's reading worker (reader.js) reads the file ahead while the core converts, a
// few pieces at most; the core waits only when that reader, or the page's taking of the output,
// is behind.
//
// The result goes into a file of the page's own (the origin-private file system, written here
// through a synchronous handle, so it is on disk and never in memory) where the browser has one,
// or else to the page in parts, which it keeps as Blobs. Either way nothing the user named is
// touched: the page offers the result only once it is whole.
// KestromCore (the core built to WebAssembly) and KESTROM_WASM (its binary) are defined before this.
'use strict';

const PIECES_AHEAD = 4; // read at once, and read ahead of the core
const PART = 4 << 20; // output parts handed to the page
const PARTS_AHEAD = 3; // parts the page may have yet to take before the core waits
const PROBE = 64 << 10; // the head of a file that tells a cipher from a text

// Resolved by the next message that `wake` is called for.
function waiter() {
  let wake = () => {};
  return { wait: () => new Promise((resolve) => { wake = resolve; }), wake: () => wake() };
}

// A result over what this browser may keep: the conversion stops, and the page says so.
class TooLarge extends Error {
  constructor() { super('too large'); this.name = 'TooLarge'; }
}
// The input could not be read to its end (it changed, or went away).
class Unreadable extends Error {
  constructor(reason) { super(reason); this.name = 'Unreadable'; }
}

// Bytes already here, all at once: the head of a file, for telling its kind.
const bufferReader = (bytes) => ({
  at: 0,
  read(pointer, size) {
    const n = Math.min(size, bytes.length - this.at);
    core.HEAPU8.set(bytes.subarray(this.at, this.at + n), pointer);
    this.at += n;
    return n;
  },
  input: () => Promise.resolve(),
});

// The file read ahead by the reading worker, which `port` reaches.
function portReader(file, port) {
  const arrived = waiter();
  const pieces = [];
  port.onmessage = ({ data }) => { pieces.push(data); arrived.wake(); };
  port.postMessage({ ahead: PIECES_AHEAD });
  let piece = null;
  let at = 0;
  let consumed = 0;
  let ended = false;
  let lastReport = 0;
  const report = () => {
    const now = Date.now();
    if (now - lastReport < 100 && consumed < file.size) return;
    lastReport = now;
    postMessage({ kind: 'progress', done: consumed, total: file.size });
  };
  return {
    read(pointer, size) {
      if (!piece || at === piece.length) {
        if (piece) port.postMessage({ used: 1 });
        piece = null;
        if (ended) return 0;
        if (pieces.length === 0) return -1;
        const next = pieces.shift();
        if (next.error) throw new Unreadable(next.error);
        if (next.end) { ended = true; return 0; }
        piece = new Uint8Array(next.piece, 0, next.size);
        at = 0;
        consumed += next.size;
        report();
      }
      const n = Math.min(size, piece.length - at);
      core.HEAPU8.set(piece.subarray(at, at + n), pointer);
      at += n;
      return n;
    },
    input: () => (pieces.length > 0 ? Promise.resolve() : arrived.wait()),
    stop: () => port.close(),
  };
}

// Output that goes nowhere: telling a file's kind only asks whether it converts.
const discard = { size: 0, write() { return false; }, room: () => Promise.resolve(), finish() {} };

function checkLimit(writer, size, limit) {
  writer.size += size;
  if (writer.size > limit) throw new TooLarge();
}

// The output written straight into a file of the page's own.
function fileWriter(access, limit) {
  return {
    size: 0,
    write(pointer, size) {
      const at = this.size;
      checkLimit(this, size, limit);
      const written = access.write(core.HEAPU8.subarray(pointer, pointer + size), { at });
      if (written !== size) throw new Error(`wrote ${written} of ${size} bytes`);
      return false;
    },
    room: () => Promise.resolve(),
    finish() { access.flush(); },
  };
}

// The output in parts of PART bytes, each handed over (not copied) once full; the page hands
// each back when it has taken it, to be filled again, and the core waits while PARTS_AHEAD are
// not taken.
function partsWriter(limit) {
  const free = [];
  const caughtUp = waiter();
  const emptyPart = () => (free.length > 0 ? new Uint8Array(free.pop()) : new Uint8Array(PART));
  let filling = emptyPart();
  let used = 0;
  let untaken = 0;
  const handOff = () => {
    if (used === 0) return;
    const part = filling.subarray(0, used);
    untaken += 1;
    postMessage({ kind: 'part', part }, [part.buffer]);
    filling = emptyPart();
    used = 0;
  };
  return {
    size: 0,
    write(pointer, size) {
      checkLimit(this, size, limit);
      let bytes = core.HEAPU8.subarray(pointer, pointer + size);
      while (bytes.length > 0) {
        const n = Math.min(bytes.length, PART - used);
        filling.set(bytes.subarray(0, n), used);
        used += n;
        bytes = bytes.subarray(n);
        if (used === PART) handOff();
      }
      return untaken >= PARTS_AHEAD;
    },
    room: () => (untaken < PARTS_AHEAD ? Promise.resolve() : caughtUp.wait()),
    taken(buffer) {
      untaken -= 1;
      if (buffer.byteLength === PART) free.push(buffer);
      caughtUp.wake();
    },
    finish: handOff,
  };
}

let core = null;
let input = null;
let output = null;
const ready = KestromCore({
  wasmBinary: Uint8Array.from(atob(KESTROM_WASM), (c) => c.charCodeAt(0)),
  kestromRead: (pointer, size) => input.read(pointer, size),
  kestromInput: () => input.input(),
  kestromWrite: (pointer, size) => output.write(pointer, size),
  kestromRoom: () => output.room(),
}).then((module) => { core = module; });

// @return 0, or the code of the fault that refused the input, with its line
async function run(reader, writer, decrypting, windowsLines) {
  input = reader;
  output = writer;
  const result = await core.ccall('kestrom_convert', 'number', ['number', 'number'],
    [decrypting ? 1 : 0, windowsLines ? 1 : 0], { async: true });
  return { result, line: core._kestrom_refused_line() };
}

// A cipher is what the encryptor writes: lines of whole groups of eight hexadecimal digits, that
// decrypt. The whole lines of the file's head are tried: a first line of groups that decrypts
// makes a cipher, damaged or not after it. A head that is one long line (a long cipher line) is
// told by its characters alone.
async function looksLikeCipher(file, windowsLines) {
  const head = new Uint8Array(await file.slice(0, PROBE).arrayBuffer());
  const whole = head.length === file.size ? head.length : head.lastIndexOf(10) + 1;
  // Each byte one character (the bytes of a UTF-8 mark are these three in windows-1252 too).
  const text = new TextDecoder('windows-1252').decode(head.subarray(0, whole || head.length))
    .replace(/^\xEF\xBB\xBF/, '');
  if (whole === 0) return /^[0-9A-Fa-f]+$/.test(text);
  if (!/^([0-9A-Fa-f]{8})+\r?\n/.test(text.endsWith('\n') ? text : `${text}\n`)) return false;
  const { result, line } = await run(bufferReader(head.subarray(0, whole)), discard, true, windowsLines);
  return result === 0 || line > 1;
}

// The result in the page's own file system, or null where this browser has none for workers.
async function openResultFile(name) {
  try {
    const folder = await (await navigator.storage.getDirectory())
      .getDirectoryHandle('kestrom-results', { create: true });
    const handle = await folder.getFileHandle(name, { create: true });
    return await handle.createSyncAccessHandle();
  } catch (error) {
    return null;
  }
}

let parts = null;
onmessage = async ({ data }) => {
  if (data.kind === 'taken') return parts && parts.taken(data.buffer);
  const { file, direction, windowsLines, port, resultName, limits } = data;
  let access = null;
  let reader = null;
  try {
    await ready;
    const decrypting = direction === 'auto' ? await looksLikeCipher(file, windowsLines)
      : direction === 'decrypt';
    postMessage({ kind: 'direction', decrypting });
    access = resultName ? await openResultFile(resultName) : null;
    const writer = access ? fileWriter(access, limits.file) : (parts = partsWriter(limits.parts));
    reader = portReader(file, port);
    const { result, line } = await run(reader, writer, decrypting, windowsLines);
    if (result === 0) writer.finish();
    const inFile = access !== null;
    if (access) access.close(); // the page reads the file only once no handle holds it
    access = null;
    postMessage({ kind: 'done', result, line, size: writer.size, inFile });
  } catch (error) {
    postMessage({ kind: 'failed', tooLarge: error instanceof TooLarge, unreadable: error instanceof Unreadable,
      reason: String(error) });
  } finally {
    if (reader) reader.stop();
    if (access) access.close();
  }
};
