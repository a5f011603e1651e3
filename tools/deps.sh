#!/usr/bin/env bash
# Checks that the tools for building are there and, with "test", the tools the tests use too.
# What is missing is installed with apt-get where there is one (as root, or through sudo);
# elsewhere the missing tools are named, for the system's own package manager.
set -euo pipefail

# Each entry: what must be there (a command, or an absolute path, which may hold a wildcard),
# then the Debian package that brings it.
needs=(
  "cmake cmake"
  "c++ g++"
  "make make"
)
if [[ "${1:-}" == test ]]; then
  needs+=(
    "/usr/include/gtest/gtest.h libgtest-dev"
    "/usr/include/gmock/gmock.h libgmock-dev"
    # GoogleTest's source, built with emscripten for the web core's own tests.
    "/usr/src/googletest/CMakeLists.txt googletest"
    # The Windows programs: cross-built, run under Wine, their resources read back.
    "x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64"
    "x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64"
    "/usr/lib/wine/wine64 wine64"
    "wrestool icoutils"
    # Wine as a Chinese and a Western Windows (locales made with localedef), at a real terminal.
    "localedef locales"
    "tmux tmux"
    # The order of fsync and rename, seen from outside; ACLs and attributes kept.
    "strace strace"
    "setfacl acl"
    "setfattr attr"
    # A FUSE file system without unnamed files, for the named temporary file's tests.
    "bindfs bindfs"
    # The sanitizer build and the fuzz targets.
    "clang++ clang"
    "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-dev"
    # The whole-program bench's chart, checked once on a small corpus.
    "gnuplot gnuplot-nox"
    # The packages and their checks.
    "dpkg-shlibdeps dpkg-dev"
    "unzip unzip"
    "lintian lintian"
  )
fi

there() {
  if [[ $1 == /* ]]; then compgen -G "$1" >/dev/null; else command -v "$1" >/dev/null; fi
}

# The page: the core built with emscripten, run in Node and in Chromium with a Chinese font.
# These come without the packages they only recommend, which would bring half a desktop.
lean_needs=()
if [[ "${1:-}" == test ]]; then
  lean_needs+=(
    "emcc emscripten"
    "node nodejs"
    "npm npm"
    "chromium chromium"
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc fonts-noto-cjk"
    # The page in Firefox too, and in a Chromium with a window whose GTK dialogs are driven as
    # a person would: a display, keys and clicks, and screenshots of it.
    "firefox-esr firefox-esr"
    "Xvfb xvfb"
    "xdotool xdotool"
    "xwininfo x11-utils"
    "import imagemagick"
  )
fi

missing=() packages=() lean=()
for need in "${needs[@]}" "${lean_needs[@]}"; do
  read -r what package <<<"$need"
  there "$what" && continue
  missing+=("$what")
  if [[ " ${lean_needs[*]} " == *" $what $package "* ]]; then lean+=("$package"); else packages+=("$package"); fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "missing: ${missing[*]}" >&2
  echo "(Debian's packages for them: ${packages[*]} ${lean[*]}); install them, then run this again." >&2
  exit 1
fi
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${packages[*]} ${lean[*]}"
"${sudo[@]}" apt-get update -qq
if [[ ${#packages[@]} -gt 0 ]]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${packages[@]}"
fi
if [[ ${#lean[@]} -gt 0 ]]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${lean[@]}"
fi
