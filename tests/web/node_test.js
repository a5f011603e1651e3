// The page's core in Node against the native programs: the same bytes both ways, and the same
// refusals with the same line numbers and the very messages, over the fuzz corpus's texts and a
// few made here. With Windows line ends, against the Windows programs under Wine, when given.
// usage: node node_test.js CORE_JS PROGRAM_TEXTS_JS ENCRYPTOR DECRYPTOR [--windows ENCRYPTOR.EXE
//        DECRYPTOR.EXE] (CORPUS_DIR | FILE)...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const vm = require('vm');
const { spawnSync } = require('child_process');

const args = process.argv.slice(2);
const [coreJs, textsJs, encryptor, decryptor] = args.splice(0, 4);
const windows = args[0] === '--windows' ? args.splice(0, 3).slice(1) : null;
const corpora = args;
const { loadCore } = require('./core_in_node.js');
const PROGRAM_TEXTS = vm.runInNewContext(`${fs.readFileSync(textsJs, 'utf8')}; PROGRAM_TEXTS`);

// The native program on `input`, with one thread: its output, or its message and status.
function native(program, input, dir, wine = false) {
  const inPath = path.join(dir, 'in');
  const outPath = path.join(dir, 'out');
  fs.writeFileSync(inPath, input);
  fs.rmSync(outPath, { force: true });
  const run = wine ? spawnSync('/usr/lib/wine/wine64', [path.resolve(program), '-T', '1', 'in', 'out'], { cwd: dir })
    : spawnSync(program, ['-T', '1', inPath, outPath]);
  return { status: run.status, out: run.status === 0 ? fs.readFileSync(outPath) : null,
    err: said(run.stderr), inPath: wine ? 'in' : inPath };
}

// A program's message without its name before it; the Windows programs' may be GBK.
function said(stderr) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(stderr);
  } catch (error) {
    text = new TextDecoder('gbk').decode(stderr);
  }
  return text.trim().replace(/^[a-z]+(\.exe)?: /, '');
}

// What the page says for a refusal, from the programs' own table.
const message = (language, got, file) => PROGRAM_TEXTS[language][PROGRAM_TEXTS.faults[got.result]]
  .replace('{file}', file).replace('{line}', String(got.line));

let failures = 0;
let cases = 0;
function check(ok, what) {
  cases += 1;
  if (!ok) {
    failures += 1;
    console.log(`FAILED ${what}`);
  }
}

async function compare(convert, name, bytes, decrypting, expected, windowsLines) {
  const got = await convert(bytes, decrypting, windowsLines);
  const same = expected.status === 0
    ? got.result === 0 && got.out.equals(expected.out)
    : got.result !== 0 && expected.err === message('zh', got, expected.inPath);
  check(same, `${decrypting ? 'decrypting' : 'encrypting'} ${name}${windowsLines ? ' (Windows)' : ''}: ` +
    `native ${expected.status} ${expected.err}, page ${got.result} line ${got.line}`);
}

async function main() {
  // Every code the page's core returns has its text in both languages.
  check(PROGRAM_TEXTS.faults.length >= 6, `a text for every fault: ${PROGRAM_TEXTS.faults}`);
  for (const key of PROGRAM_TEXTS.faults.slice(1)) {
    check(/\{line\}|\{file\}/.test(PROGRAM_TEXTS.zh[key]) && /\{file\}/.test(PROGRAM_TEXTS.en[key]),
      `the refusal ${key} in Chinese and English`);
  }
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
  const made = [
    ['empty', Buffer.alloc(0)],
    ['Chinese CR LF', Buffer.from('你好，世界\r\n\r\n第二行\r\n', 'utf8')],
    ['a long line', Buffer.concat([Buffer.alloc(1 << 20, 'x'), Buffer.from('\nend')])],
    ['a corrupt cipher', Buffer.from('00004100\n0000C4623B7FFE63\n0000410G\n')],
    ['UTF-16', Buffer.from([0xff, 0xfe, 0x68, 0, 0x69, 0, 0x0a, 0])],
    ['a byte 0', Buffer.from('one\ntw\0o\n')],
    ['a Ctrl-Z before more text', Buffer.from('one\r\ntwo\x1a\r\nthree\r\n')],
    ['a lone LF and a lone CR', Buffer.from('one\ntwo\r\nthree\rfour\r\n')],
  ];
  inputs.push(...made);
  for (const [name, bytes] of inputs) {
    for (const [decrypting, program] of [[false, encryptor], [true, decryptor]]) {
      // Every other input as the page reads and writes when it is slower than the core.
      await compare(cases % 2 === 0 ? waiting : plain, name, bytes, decrypting, native(program, bytes, dir), false);
    }
  }
  if (windows) {
    // Windows text mode both ways, against the Windows programs: the texts made here and their
    // ciphers as the Windows encryptor writes them (CR LF), and a cipher with a Ctrl-Z in it.
    const [encryptorExe, decryptorExe] = windows;
    for (const [name, bytes] of made) {
      const cipher = native(encryptorExe, bytes, dir, true);
      await compare(plain, name, bytes, false, cipher, true);
      if (cipher.status === 0) {
        await compare(waiting, `${name}'s cipher`, cipher.out, true, native(decryptorExe, cipher.out, dir, true), true);
      }
    }
    const ctrlZ = Buffer.from('0000C4623B7FFE63\r\n\x1a0000C4623B7FFE63\r\n');
    await compare(plain, 'a cipher with a Ctrl-Z', ctrlZ, true, native(decryptorExe, ctrlZ, dir, true), true);
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`${cases - failures} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}
main();
