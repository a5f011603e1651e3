// The page's worker: runs the core over the dropped file, reading it ahead in large pieces with
// FileReaderSync, and hands back the output's parts and the progress. All the work is here, so
// the page never freezes. KestromCore (the core built to WebAssembly) is defined before this.
'use strict';

const READ_AHEAD = 8 << 20; // the core asks for 1 MiB at a time; fewer, larger reads are faster
const PART = 4 << 20; // output parts handed to the page

let core = null;
const ready = KestromCore({
  kestromRead: (pointer, size) => reader.read(pointer, size),
  kestromWrite: (pointer, size) => writer.write(pointer, size),
}).then((module) => { core = module; });

const reader = {
  file: null, offset: 0, piece: null, at: 0, sync: null, lastReport: 0,
  start(file) {
    Object.assign(this, { file, offset: 0, piece: null, at: 0, lastReport: 0 });
    this.sync = this.sync || new FileReaderSync();
  },
  read(pointer, size) {
    if (!this.piece || this.at === this.piece.length) {
      if (this.offset >= this.file.size) return 0;
      const end = Math.min(this.offset + READ_AHEAD, this.file.size);
      this.piece = new Uint8Array(this.sync.readAsArrayBuffer(this.file.slice(this.offset, end)));
      this.offset = end;
      this.at = 0;
      this.report();
    }
    const n = Math.min(size, this.piece.length - this.at);
    core.HEAPU8.set(this.piece.subarray(this.at, this.at + n), pointer);
    this.at += n;
    return n;
  },
  report() {
    const now = Date.now();
    if (now - this.lastReport < 100 && this.offset < this.file.size) return;
    this.lastReport = now;
    postMessage({ kind: 'progress', done: this.offset, total: this.file.size });
  },
};

// The output in parts; with a stream (a file the user picked), each part goes out as it is
// made, and only what waits is held.
const writer = {
  parts: [], filling: null, used: 0, written: 0,
  start() { Object.assign(this, { parts: [], filling: new Uint8Array(PART), used: 0, written: 0 }); },
  write(pointer, size) {
    let bytes = core.HEAPU8.subarray(pointer, pointer + size);
    while (bytes.length > 0) {
      const n = Math.min(bytes.length, PART - this.used);
      this.filling.set(bytes.subarray(0, n), this.used);
      this.used += n;
      bytes = bytes.subarray(n);
      if (this.used === PART) this.handOff();
    }
  },
  handOff() {
    if (this.used === 0) return;
    const part = this.filling.slice(0, this.used);
    this.written += part.length;
    postMessage({ kind: 'part', part }, [part.buffer]);
    this.used = 0;
  },
};

onmessage = async ({ data }) => {
  await ready;
  reader.start(data.file);
  writer.start();
  let result;
  try {
    result = core._kestrom_convert(data.decrypting ? 1 : 0, data.windowsLines ? 1 : 0);
  } catch (error) {
    postMessage({ kind: 'failed', reason: String(error) });
    return;
  }
  if (result === 0) writer.handOff();
  postMessage({ kind: 'done', result, line: core._kestrom_refused_line(), bytes: writer.written });
};
