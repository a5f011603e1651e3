// The page's core loaded in Node, converting a buffer: what the Node test and the bench share.
'use strict';
const path = require('path');

// @return async convert(bytes, decrypting, windowsLines): { result, line, out } where out is the output's bytes, or
//         its length when `keep` is false. With `waits`, as a page's slow reader and writer: no
//         input at every other read, and the page behind at every third write, each until the
//         event loop has turned.
async function loadCore(coreJs, { keep = true, waits = false } = {}) {
  const KestromCore = require(path.resolve(coreJs));
  let input = Buffer.alloc(0);
  let at = 0;
  let parts = [];
  let written = 0;
  let reads = 0;
  let writes = 0;
  const turn = () => new Promise((resolve) => setImmediate(resolve));
  const core = await KestromCore({
    kestromRead: (pointer, size) => {
      reads += 1;
      if (waits && reads % 2 === 0) return -1;
      const n = Math.min(size, input.length - at);
      core.HEAPU8.set(input.subarray(at, at + n), pointer);
      at += n;
      return n;
    },
    kestromInput: turn,
    kestromWrite: (pointer, size) => {
      written += size;
      if (keep) parts.push(Buffer.from(core.HEAPU8.subarray(pointer, pointer + size)));
      writes += 1;
      return waits && writes % 3 === 0;
    },
    kestromRoom: turn,
  });
  return async (bytes, decrypting, windowsLines = false) => {
    input = bytes;
    at = 0;
    parts = [];
    written = 0;
    const result = await core.ccall('kestrom_convert', 'number', ['number', 'number'],
      [decrypting ? 1 : 0, windowsLines ? 1 : 0], { async: true });
    return { result, line: core._kestrom_refused_line(), out: keep ? Buffer.concat(parts) : written };
  };
}

module.exports = { loadCore };
