#!/usr/bin/env bash
# Installs, with apt-get, what building needs and, with "test", what the tests need too.
# Installs nothing when everything is there already.
set -euo pipefail

packages=(cmake g++ make)
if [[ "${1:-}" == test ]]; then
  packages+=(libgtest-dev libgmock-dev)
  # The Windows programs: cross-built, run under Wine, their resources read back.
  packages+=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 icoutils)
  # Wine as a Chinese and a Western Windows (locales made with localedef), at a real terminal.
  packages+=(locales tmux)
  # The order of fsync and rename, seen from outside.
  packages+=(strace)
  # The sanitizer build and the fuzz targets.
  packages+=(clang libclang-rt-dev)
  # The packages and their checks.
  packages+=(dpkg-dev unzip lintian)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
