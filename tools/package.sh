#!/usr/bin/env bash
# Makes the packages from a Linux and a Windows build tree, and the page from the web build tree
# where it was built, into dist/ with SHA256SUMS.
# usage: tools/package.sh [LINUX_BUILD [WINDOWS_BUILD [WEB_BUILD]]]
#        (build, build-windows and build-web by default)
set -euo pipefail
cd "$(dirname "$0")/.."
linux=${1:-build} windows=${2:-build-windows} web=${3:-build-web}
rm -rf dist "$linux/packages" "$windows/packages"
(cd "$linux" && cpack -B packages >/dev/null)
(cd "$windows" && cpack -B packages >/dev/null)
mkdir dist
cp "$linux"/packages/*.deb "$linux"/packages/*.tar.gz "$windows"/packages/*.zip dist/
if [[ -f "$web/kestrom.html" ]]; then
  cp "$web/kestrom.html" "dist/kestrom-$(tr -d '[:space:]' <VERSION)-web.html"
fi
(cd dist && sha256sum -- * >SHA256SUMS)
