#!/usr/bin/env bash
# The Windows programs at a real terminal: Wine's console in tmux, at a console code page.
# The texts must be legible whatever the code page, names in any script typed at the prompt must
# work, the title must be the program's, and one key must end the pause.
# Usage: wine_console_test.sh WINE WINDOWS_BIN CODE_PAGE
set -euo pipefail
wine=$1 bin=$2 code_page=$3
dir=$(mktemp -d)
socket="kestrom-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"

fail() {
  echo "FAILED: $*"
  tmux -L "$socket" capture-pane -p -t test || true
  exit 1
}

# Waits until the pane shows the text.
wait_for() {
  for _ in $(seq 200); do
    tmux -L "$socket" capture-pane -p -t test | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the pane never showed: $1"
}

type_line() {
  tmux -L "$socket" send-keys -t test -l -- "$1"
  tmux -L "$socket" send-keys -t test Enter
}

windows_bin="Z:${bin//\//\\}"
printf 'smile\r\n' >'😀.txt'
# Without the terminal's signal keys, so that Ctrl+Z reaches the console as a key, as on Windows.
tmux -L "$socket" new-session -d -s test -x 120 -y 40 "stty -isig; $wine cmd"
wait_for '>'
type_line "chcp $code_page"
wait_for "$code_page"
type_line "cls"

# The console's size as the helper prints it, once the whole line is there: read until two
# looks a moment apart agree, as the pane may show the line half written.
console_size() {
  local size last=""
  for _ in $(seq 200); do
    size=$(tmux -L "$socket" capture-pane -p -t test |
      grep -o 'buffer [0-9]* x [0-9]*, window [0-9]* x [0-9]*$' || true)
    [[ -n $size && $size == "$last" ]] && { echo "$size"; return 0; }
    last=$size
    sleep 0.2
  done
  fail "the console's size was never shown"
}

type_line "$windows_bin\\console_size.exe"
size=$(console_size)
[[ $size != 'buffer 30 x 16, window 30 x 16' ]] || fail "the console is 30 by 16 before the program ran"
type_line "echo the prompt's last line"
wait_for "the prompt's last line"

type_line "$windows_bin\\encryptor.exe"
wait_for '请输入要加密的文件名:'
title=$(tmux -L "$socket" display -p -t test '#{pane_title}')
[[ $title == 'Kestrom的加密器' ]] || fail "title: $title"
type_line '😀.txt'
wait_for '请按任意键继续. . .'
tmux -L "$socket" capture-pane -p -t test | grep -qF '加密完毕 ！' || fail "no finished text"
# Run from a prompt in another folder than the program's: where Kestrom really is.
tmux -L "$socket" capture-pane -p -t test | grep -qF '密文文件实际写在：' || fail "no line for where Kestrom is"
[[ -f Kestrom ]] || fail "no Kestrom"
tmux -L "$socket" send-keys -t test x
# A prompt's window is the prompt's: its size, and what it showed, are as they were.
tmux -L "$socket" capture-pane -p -t test | grep -qF "the prompt's last line" ||
  fail "the prompt's lines are gone"
type_line "cls"
type_line "$windows_bin\\console_size.exe"
after=$(console_size)
[[ $after == "$size" ]] || fail "the console was $size before the program ran, and $after after"
type_line "cls"

type_line "$windows_bin\\decryptor.exe"
wait_for '请输入要解密的文件名:'
type_line 'Kestrom'
wait_for '请输入输出文件名:'
type_line '한국 back.txt'
wait_for '请按任意键继续. . .'
tmux -L "$socket" send-keys -t test x
[[ "$(cat '한국 back.txt')" == $'smile\r' ]] || fail "decrypted: $(od -c '한국 back.txt' | head -2)"

# Text typed at the console ends with a line of only Ctrl+Z, as copy con takes it.
type_line "cls"
type_line "$windows_bin\\encryptor.exe - typed.kes"
sleep 1
type_line "hello"
tmux -L "$socket" send-keys -t test C-z
tmux -L "$socket" send-keys -t test Enter
for _ in $(seq 200); do [[ -f typed.kes ]] && break; sleep 0.1; done
[[ "$(cat typed.kes 2>/dev/null)" == $'000143D100013EA900006AF93B7EB422\r' ]] ||
  fail "Ctrl+Z Enter did not end the typed text"
echo "code page $code_page: texts, title, the prompt's window, typed names and text, and the pause are right"
