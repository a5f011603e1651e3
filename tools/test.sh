#!/usr/bin/env bash
# Installs what the tests need, builds with warnings as errors, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTROM_WERROR=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"
