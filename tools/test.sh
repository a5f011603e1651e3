#!/usr/bin/env bash
# Installs what the tests need, builds the Linux and the Windows programs with warnings as
# errors, and runs every test: the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash tools/deps.sh test

cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DKESTROM_WERROR=ON \
  --toolchain cmake/mingw-w64-x86_64.cmake
cmake --build build-windows -j "$jobs"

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
