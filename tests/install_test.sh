#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs.
# usage: install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null

for page in encryptor decryptor; do
  gzip -t "$prefix/share/man/man1/$page.1.gz" || { echo "no manual page $page.1.gz"; exit 1; }
done
grep -q "Permission is hereby granted" "$prefix/share/doc/kestrom/copyright" ||
  { echo "no licence"; exit 1; }
[[ "$("$prefix/bin/encryptor" --version)" == "encryptor 1.0.0.0" ]] || { echo "wrong version"; exit 1; }

cd "$prefix"
printf 'installed\n\nand working\n' > text.txt
printf 'text.txt\n' | "$prefix/bin/encryptor" >/dev/null
printf 'Kestrom\nback.txt\n' | "$prefix/bin/decryptor" >/dev/null
cmp text.txt back.txt
[[ "$("$prefix/bin/encryptor" - - < text.txt | "$prefix/bin/decryptor" - -)" == "$(cat text.txt)" ]]
echo "installed programs work"
