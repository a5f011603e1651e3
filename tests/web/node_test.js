// The page's core in Node against the native programs: the same bytes both ways, and the same
// refusals with the same line numbers, over the fuzz corpus's texts and a few made here.
// usage: node node_test.js CORE_JS ENCRYPTOR DECRYPTOR (CORPUS_DIR | FILE)...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [coreJs, encryptor, decryptor, ...corpora] = process.argv.slice(2);
const { loadCore } = require('./core_in_node.js');

// The native program on `input`, with one thread: its output, or its message and status.
function native(program, input, dir) {
  const inPath = path.join(dir, 'in');
  const outPath = path.join(dir, 'out');
  fs.writeFileSync(inPath, input);
  fs.rmSync(outPath, { force: true });
  const run = spawnSync(program, ['-T', '1', inPath, outPath]);
  return { status: run.status, out: run.status === 0 ? fs.readFileSync(outPath) : null,
    err: run.stderr.toString() };
}

async function main() {
  const plain = await loadCore(coreJs);
  const waiting = await loadCore(coreJs, { waits: true });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-web-'));
  const inputs = [];
  for (const corpus of corpora) {
    if (fs.statSync(corpus).isDirectory()) {
      for (const name of fs.readdirSync(corpus)) inputs.push([name, fs.readFileSync(path.join(corpus, name))]);
    } else {
      inputs.push([path.basename(corpus), fs.readFileSync(corpus)]);
    }
  }
  inputs.push(['empty', Buffer.alloc(0)]);
  inputs.push(['Chinese CR LF', Buffer.from('你好，世界\r\n\r\n第二行\r\n', 'utf8')]);
  inputs.push(['a long line', Buffer.concat([Buffer.alloc(1 << 20, 'x'), Buffer.from('\nend')])]);
  inputs.push(['a corrupt cipher', Buffer.from('00004100\n0000C4623B7FFE63\n0000410G\n')]);
  inputs.push(['UTF-16', Buffer.from([0xff, 0xfe, 0x68, 0, 0x69, 0, 0x0a, 0])]);
  let failures = 0;
  let cases = 0;
  for (const [name, bytes] of inputs) {
    for (const [decrypting, program] of [[false, encryptor], [true, decryptor]]) {
      cases += 1;
      const expected = native(program, bytes, dir);
      // Every other input as the page reads and writes when it is slower than the core.
      const got = await (cases % 2 === 0 ? waiting : plain)(bytes, decrypting);
      const same = expected.status === 0
        ? got.result === 0 && got.out.equals(expected.out)
        : got.result !== 0 && (got.result === 2 || expected.err.includes(`第 ${got.line} 行`));
      if (!same) {
        failures += 1;
        console.log(`FAILED ${decrypting ? 'decrypting' : 'encrypting'} ${name}: native ${expected.status} ` +
          `${expected.err.trim()}, page ${got.result} line ${got.line}`);
      }
    }
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`${cases - failures} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}
main();
