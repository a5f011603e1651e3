// The page's worker: runs the core over the dropped file and hands the output's parts and the
// progress to the page. All the work is here, so the page never freezes. The page's reading
// worker (reader.js) reads the file ahead while the core converts, into a few large buffers
// lent to it, that go back and forth without a copy (no garbage to collect, so the memory stays
// bounded); the core waits only when that reader, or the page's writing, is behind.
// KestromCore (the core built to WebAssembly) is defined before this.
'use strict';

const PIECE = 8 << 20; // the core asks for 1 MiB at a time; fewer, larger reads are faster
const PIECES_AHEAD = 3;
const PART = 4 << 20; // output parts handed to the page
const PARTS_AHEAD = 3; // parts the page may have yet to write before the core waits

// Resolved by the next message that `wake` is called for.
function waiter() {
  let wake = () => {};
  return { wait: () => new Promise((resolve) => { wake = resolve; }), wake: () => wake() };
}

const reader = {
  file: null, port: null, pieces: [], piece: null, at: 0, consumed: 0, ended: false, lastReport: 0,
  arrived: waiter(),
  // `port` reaches the reading worker, which has the file too.
  start(file, port) {
    Object.assign(this, { file, port, pieces: [], piece: null, at: 0, consumed: 0, ended: false, lastReport: 0 });
    port.onmessage = ({ data }) => { this.pieces.push(data); this.arrived.wake(); };
    const buffers = Array.from({ length: PIECES_AHEAD }, () => new ArrayBuffer(PIECE));
    port.postMessage({ buffers }, buffers);
  },
  read(pointer, size) {
    if (!this.piece || this.at === this.piece.length) {
      if (this.piece) this.port.postMessage({ piece: this.piece.buffer }, [this.piece.buffer]);
      this.piece = null;
      if (this.ended) return 0;
      if (this.pieces.length === 0) return -1;
      const next = this.pieces.shift();
      if (next.end) { this.ended = true; return 0; }
      this.piece = new Uint8Array(next.piece, 0, next.size);
      this.at = 0;
      this.consumed += next.size;
      this.report();
    }
    const n = Math.min(size, this.piece.length - this.at);
    core.HEAPU8.set(this.piece.subarray(this.at, this.at + n), pointer);
    this.at += n;
    return n;
  },
  input() { return this.pieces.length > 0 ? Promise.resolve() : this.arrived.wait(); },
  stop() { if (this.port) this.port.close(); this.port = null; },
  report() {
    const now = Date.now();
    if (now - this.lastReport < 100 && this.consumed < this.file.size) return;
    this.lastReport = now;
    postMessage({ kind: 'progress', done: this.consumed, total: this.file.size });
  },
};

// The output in parts of PART bytes, each handed over (not copied) once full; the page hands
// each back when it has written it, to be filled again, and the core waits while PARTS_AHEAD
// are unwritten.
const writer = {
  filling: null, used: 0, unwritten: 0, free: [], caughtUp: waiter(),
  start() { Object.assign(this, { filling: this.emptyPart(), used: 0, unwritten: 0 }); },
  emptyPart() { return this.free.length > 0 ? new Uint8Array(this.free.pop()) : new Uint8Array(PART); },
  write(pointer, size) {
    let bytes = core.HEAPU8.subarray(pointer, pointer + size);
    while (bytes.length > 0) {
      const n = Math.min(bytes.length, PART - this.used);
      this.filling.set(bytes.subarray(0, n), this.used);
      this.used += n;
      bytes = bytes.subarray(n);
      if (this.used === PART) this.handOff();
    }
    return this.unwritten >= PARTS_AHEAD;
  },
  handOff() {
    if (this.used === 0) return;
    const part = this.filling.subarray(0, this.used);
    this.unwritten += 1;
    postMessage({ kind: 'part', part }, [part.buffer]);
    this.filling = this.emptyPart();
    this.used = 0;
  },
  wrote(buffer) {
    this.unwritten -= 1;
    if (buffer.byteLength === PART) this.free.push(buffer);
    this.caughtUp.wake();
  },
  room() { return this.unwritten < PARTS_AHEAD ? Promise.resolve() : this.caughtUp.wait(); },
};

let core = null;
const ready = KestromCore({
  kestromRead: (pointer, size) => reader.read(pointer, size),
  kestromInput: () => reader.input(),
  kestromWrite: (pointer, size) => writer.write(pointer, size),
  kestromRoom: () => writer.room(),
}).then((module) => { core = module; });

onmessage = async ({ data }) => {
  if (data.kind === 'written') return writer.wrote(data.buffer);
  await ready;
  reader.start(data.file, data.port);
  writer.start();
  let result;
  try {
    result = await core.ccall('kestrom_convert', 'number', ['number', 'number'],
      [data.decrypting ? 1 : 0, data.windowsLines ? 1 : 0], { async: true });
  } catch (error) {
    postMessage({ kind: 'failed', reason: String(error) });
    return;
  } finally {
    reader.stop();
  }
  if (result === 0) writer.handOff();
  postMessage({ kind: 'done', result, line: core._kestrom_refused_line() });
};
