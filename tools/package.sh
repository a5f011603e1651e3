#!/usr/bin/env bash
# Makes the three packages from a Linux and a Windows build tree, into dist/ with SHA256SUMS.
# usage: tools/package.sh [LINUX_BUILD [WINDOWS_BUILD]]   (build and build-windows by default)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build} windows=${2:-build-windows}
rm -rf dist "$linux/packages" "$windows/packages"
(cd "$linux" && cpack -B packages >/dev/null)
(cd "$windows" && cpack -B packages >/dev/null)
mkdir dist
cp "$linux"/packages/*.deb "$linux"/packages/*.tar.gz "$windows"/packages/*.zip dist/
(cd dist && sha256sum -- * >SHA256SUMS)
