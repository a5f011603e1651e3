// The page's reading worker: reads the dropped file ahead, in order, into the buffers the
// converting worker lends it, and hands each back full (the last one as far as the file goes).
// The same few buffers go round and round, so the reading leaves only the stream's small chunks
// to be collected.
'use strict';

let free = null;
let more = () => {};
async function nextFree() {
  while (free.length === 0) await new Promise((resolve) => { more = resolve; });
  return new Uint8Array(free.shift());
}

// The file's stream in pieces, each a full buffer but the last.
async function* pieces(file) {
  const stream = file.stream().getReader();
  let piece = await nextFree();
  let filled = 0;
  for (;;) {
    const { done, value } = await stream.read();
    if (done) break;
    for (let at = 0; at < value.length;) {
      const n = Math.min(value.length - at, piece.length - filled);
      piece.set(value.subarray(at, at + n), filled);
      at += n;
      filled += n;
      if (filled === piece.length) {
        yield { piece: piece.buffer, size: filled };
        piece = await nextFree();
        filled = 0;
      }
    }
  }
  if (filled > 0) yield { piece: piece.buffer, size: filled };
}

// The page gives the file and the port to the converting worker, which lends the buffers.
onmessage = ({ data: { file, port } }) => {
  port.onmessage = async ({ data }) => {
    if (data.piece) {
      free.push(data.piece);
      more();
      return;
    }
    free = data.buffers;
    for await (const { piece, size } of pieces(file)) port.postMessage({ piece, size }, [piece]);
    port.postMessage({ end: true });
  };
};
