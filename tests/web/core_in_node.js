// The page's core loaded in Node, converting a buffer: what the Node test and the bench share.
'use strict';
const path = require('path');

// @return convert(bytes, decrypting): { result, line, out } where out is the output's bytes, or
//         its length when `keep` is false
async function loadCore(coreJs, { keep = true } = {}) {
  const KestromCore = require(path.resolve(coreJs));
  let input = Buffer.alloc(0);
  let at = 0;
  let parts = [];
  let written = 0;
  const core = await KestromCore({
    kestromRead: (pointer, size) => {
      const n = Math.min(size, input.length - at);
      core.HEAPU8.set(input.subarray(at, at + n), pointer);
      at += n;
      return n;
    },
    kestromWrite: (pointer, size) => {
      written += size;
      if (keep) parts.push(Buffer.from(core.HEAPU8.subarray(pointer, pointer + size)));
    },
  });
  return (bytes, decrypting) => {
    input = bytes;
    at = 0;
    parts = [];
    written = 0;
    const result = core._kestrom_convert(decrypting ? 1 : 0, 0);
    return { result, line: core._kestrom_refused_line(), out: keep ? Buffer.concat(parts) : written };
  };
}

module.exports = { loadCore };
