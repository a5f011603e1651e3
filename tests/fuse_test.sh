#!/usr/bin/env bash
# Runs a test program's tables on a FUSE file system (bindfs over a temporary folder), which has
# no unnamed files: the outputs take the named temporary file there.
# usage: fuse_test.sh TEST_PROGRAM GTEST_FILTER   (exit 77, skipped, where nothing can be mounted)
set -u
program=$1 filter=$2
command -v bindfs >/dev/null && [[ $(id -u) -eq 0 && -c /dev/fuse ]] ||
  { echo "bindfs as root is needed"; exit 77; }
work=$(mktemp -d)
mkdir "$work/disk" "$work/mnt"
bindfs "$work/disk" "$work/mnt" || { rmdir "$work/disk" "$work/mnt" "$work"; echo "bindfs failed"; exit 77; }
cleanup() { umount "$work/mnt" 2>/dev/null || fusermount3 -u "$work/mnt"; rm -rf "$work"; }
trap cleanup EXIT
chmod 1777 "$work/mnt"
if python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY))' \
  "$work/mnt" 2>/dev/null; then
  echo "this mount has unnamed files: its rows would not take the named temporary file"
  exit 1
fi
TMPDIR="$work/mnt" "$program" --gtest_filter="$filter"
