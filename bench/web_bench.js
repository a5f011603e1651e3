// Times the page's core in Node against the native programs on one thread, side by side on the
// same corpus, and prints the ratios.
// usage: node bench/web_bench.js CORE_JS ENCRYPTOR DECRYPTOR CORPUS [ROUNDS]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [coreJs, encryptor, decryptor, corpus, rounds = '3'] = process.argv.slice(2);
const { loadCore } = require('../tests/web/core_in_node.js');

async function main() {
  const convert = await loadCore(coreJs, { keep: false });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestrom-web-bench-'));
  const text = fs.readFileSync(corpus);
  const cipherPath = path.join(dir, 'cipher');
  spawnSync(encryptor, ['-T', '1', corpus, cipherPath]);
  const cipher = fs.readFileSync(cipherPath);
  const seconds = async (work) => { const start = process.hrtime.bigint(); await work(); return Number(process.hrtime.bigint() - start) / 1e9; };
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const times = { webEnc: [], webDec: [], nativeEnc: [], nativeDec: [] };
  for (let round = 0; round < Number(rounds); round += 1) {
    times.webEnc.push(await seconds(() => convert(text, false)));
    times.nativeEnc.push(await seconds(() => spawnSync(encryptor, ['-T', '1', corpus, path.join(dir, 'out')])));
    times.webDec.push(await seconds(() => convert(cipher, true)));
    times.nativeDec.push(await seconds(() => spawnSync(decryptor, ['-T', '1', cipherPath, path.join(dir, 'out')])));
  }
  const m = Object.fromEntries(Object.entries(times).map(([name, values]) => [name, median(values)]));
  console.log(`corpus ${(text.length / 1e6).toFixed(1)} MB, medians of ${rounds} rounds`);
  console.log(`wasm in Node / native -T 1: encrypt ${(m.webEnc / m.nativeEnc).toFixed(2)} ` +
    `(${m.webEnc.toFixed(2)} s / ${m.nativeEnc.toFixed(2)} s), decrypt ${(m.webDec / m.nativeDec).toFixed(2)} ` +
    `(${m.webDec.toFixed(2)} s / ${m.nativeDec.toFixed(2)} s); goal <= 2.00 each`);
  fs.rmSync(dir, { recursive: true, force: true });
}
main();
