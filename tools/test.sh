#!/usr/bin/env bash
# Installs what the tests need, builds the Linux and the Windows programs with warnings as
# errors, and runs every test: the Windows programs under Wine, the page in Node and Chromium,
# and everything once more with sanitizers, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash tools/deps.sh test

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DKESTROM_WERROR=ON \
  --toolchain cmake/mingw-w64-x86_64.cmake
cmake --build build-windows -j "$jobs"
# Windows aligns stacks to 16 bytes only: a 256-bit move that needs 32 would crash the programs
# where GCC spills a register. Debian's mingw-w64 makes those moves unaligned; a toolchain that
# does not must not ship.
aligned=$(x86_64-w64-mingw32-objdump -d build-windows/bin/encryptor.exe build-windows/bin/decryptor.exe |
  grep -E 'vmov(dqa|aps|apd|nt[a-z]*)[[:space:]].*%ymm' || true)
[[ -z $aligned ]] || { echo "aligned 256-bit moves in the Windows programs:"; echo "$aligned"; exit 1; }
# They run from a folder or a drop, alone: nothing but Windows' own DLLs may be imported. Not
# shell32 either: loading it (and user32 and gdi32 with it) was half their start under Wine.
imports=$(x86_64-w64-mingw32-objdump -p build-windows/bin/encryptor.exe build-windows/bin/decryptor.exe |
  awk '/DLL Name:/ {print $3}' | sort -u | grep -viE '^(kernel32|msvcrt|ntdll|user32|advapi32)\.dll$' || true)
[[ -z $imports ]] || { echo "the Windows programs import DLLs other than kernel32, msvcrt, ntdll, user32 and advapi32:"; echo "$imports"; exit 1; }

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTROM_WERROR=ON \
  -DKESTROM_WINDOWS_BIN="$PWD/build-windows/bin"
cmake --build build -j "$jobs"

# One Wine prefix for all tests, made before they start in parallel, and one server that stays
# up between the programs they run.
export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all
[[ -d "$WINEPREFIX" ]] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k || true' EXIT

ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

# The whole-program bench's chart of the threads draws (gnuplot), on a small corpus, once.
bench_dir=$(mktemp -d)
python3 bench/whole_program.py --bin build/bin --mb 2 --rounds 1 --dir "$bench_dir/tmp" \
  --disk "$bench_dir/disk" --plot "$bench_dir/threads.svg" >"$bench_dir/log" ||
  { cat "$bench_dir/log"; exit 1; }
grep -q '<svg' "$bench_dir/threads.svg" || { echo "bench --plot drew no chart"; exit 1; }
rm -rf "$bench_dir"

# The page: the core built to WebAssembly with Debian's emscripten into one HTML file. The core's
# kernel tests and fuzz corpora run on its kernels in Node; the page's core is checked in Node
# against the native programs, the Windows ones under Wine too (the fuzz corpus and a 10 MB bench
# corpus); the page from disk with the network off in headless Chromium and Firefox ESR
# (puppeteer-core), and in a Chromium with a window on Xvfb through its real GTK dialogs
# (playwright-core, xdotool).
export NODE_PATH=/usr/share/nodejs EM_CACHE="$PWD/build-web/emscripten-cache" EM_FROZEN_CACHE=
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "$jobs"
ctest --test-dir build-web --output-on-failure --no-tests=error -j "$jobs"
page_size=$(stat -c %s build-web/kestrom.html)
((page_size <= 400 * 1024)) || { echo "kestrom.html is $page_size bytes, over 400 KB"; exit 1; }
drivers=(playwright-core@1 puppeteer-core@24.43.1 axe-core@4)
if [[ ! -d build-web/node/node_modules/puppeteer-core || ! -d build-web/node/node_modules/axe-core ]]; then
  mkdir -p build-web/node
  (cd build-web/node &&
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm install --no-audit --no-fund "${drivers[@]}" >/dev/null)
fi
[[ -f build-web/corpus.txt ]] || python3 bench/make_corpus.py build-web/corpus.txt 10 >/dev/null
windows_programs=(--windows build-windows/bin/encryptor.exe build-windows/bin/decryptor.exe)
node tests/web/node_test.js build-web/bin/kestrom_core.js build-web/program_texts.js build/bin/encryptor \
  build/bin/decryptor "${windows_programs[@]}" fuzz/corpus/round_trip fuzz/corpus/decode \
  fuzz/corpus/line_reader build-web/corpus.txt
export NODE_PATH=$PWD/build-web/node/node_modules
node tests/web/page_test.js build-web/kestrom.html build/bin/encryptor build/bin/decryptor \
  build-web/shots "${windows_programs[@]}"
node tests/web/dialog_test.js build-web/kestrom.html build/bin/encryptor build/bin/decryptor \
  build-web/shots/dialog
unset NODE_PATH

# The packages, and that each holds what it must.
bash tools/package.sh build build-windows build-web
holds() {  # holds LISTING PATH...: each path is in the listing
  local listing=$1 path
  shift
  for path in "$@"; do
    grep -q -- "$path\$" <<<"$listing" || { echo "package lacks $path"; exit 1; }
  done
}
holds "$(dpkg-deb -c dist/kestrom_*_amd64.deb)" ./usr/bin/encryptor ./usr/bin/decryptor \
  ./usr/share/man/man1/encryptor.1.gz ./usr/share/man/man1/decryptor.1.gz \
  ./usr/share/doc/kestrom/copyright ./usr/share/doc/kestrom/changelog.gz
holds "$(tar -tzf dist/kestrom-*-Linux.tar.gz)" bin/encryptor share/man/man1/decryptor.1.gz \
  -Linux/LICENSE
holds "$(unzip -l dist/kestrom-*-windows-x86_64.zip)" encryptor.exe decryptor.exe readme.txt \
  LICENSE.txt
[[ -f dist/kestrom-$(tr -d '[:space:]' <VERSION)-web.html ]] || { echo "dist/ lacks the page"; exit 1; }
(cd dist && sha256sum --quiet -c SHA256SUMS)
# Debian's own checker: no error and no warning.
lintian --allow-root --fail-on error,warning dist/kestrom_*_amd64.deb
# The readme a Windows user opens in Notepad: UTF-8 with its mark, CR LF line ends.
unzip -p dist/kestrom-*-windows-x86_64.zip '*/readme.txt' >build-windows/readme.txt
[[ $(head -c 3 build-windows/readme.txt | od -An -tx1) == " ef bb bf" ]] ||
  { echo "readme.txt lacks the UTF-8 mark"; exit 1; }
unzip -p dist/kestrom-*-windows-x86_64.zip '*/LICENSE.txt' >build-windows/LICENSE.txt
for text in readme.txt LICENSE.txt; do
  if grep -qv $'\r$' "build-windows/$text"; then
    echo "$text has a line without CR LF"
    exit 1
  fi
done
echo "packages:" dist/*

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer (but the hour-glass
# "huge" one). With clang this tree also builds the libFuzzer targets and runs each for a while.
sanitize=(-DKESTROM_SANITIZE=ON)
if command -v clang++ >/dev/null; then
  sanitize+=(-DCMAKE_CXX_COMPILER=clang++ -DKESTROM_FUZZ=ON)
fi
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROM_WERROR=ON "${sanitize[@]}"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs" -LE huge
