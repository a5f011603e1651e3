// The page's reading worker: reads the dropped file ahead, in order, a piece at a time, for the
// converting worker, which takes them through a port of their own and gives a piece back for each
// one it has used up. A few pieces are read at once: the browsers serve one read of a file at
// 100-200 MB/s here, and four side by side at 400-750 MB/s (docs/web.md).
'use strict';

const PIECE = 8 << 20; // the core asks for 1 MiB at a time; fewer, larger reads are faster

// The converting worker starts the reading with { ahead: N }: at most N pieces read and not yet
// used up, as many of them read at once.
onmessage = ({ data: { file, port } }) => {
  let room = 0;
  let at = 0;
  const reading = []; // in the file's order
  let wake = () => {};
  const readAhead = () => {
    for (; room > 0 && at < file.size; room -= 1, at += PIECE) {
      reading.push(file.slice(at, at + PIECE).arrayBuffer());
    }
    wake();
  };
  port.onmessage = ({ data }) => {
    room += data.ahead || 1;
    readAhead();
  };
  (async () => {
    try {
      for (;;) {
        if (reading.length === 0) {
          if (at >= file.size) break;
          await new Promise((resolve) => { wake = resolve; });
          continue;
        }
        const piece = await reading.shift();
        port.postMessage({ piece, size: piece.byteLength }, [piece]);
      }
      port.postMessage({ end: true });
    } catch (error) {
      // The file changed or went away while it was read.
      port.postMessage({ error: String(error) });
    }
  })();
};
