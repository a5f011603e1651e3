#!/usr/bin/env bash
# The pause at a real terminal (tmux running dash, which restores nothing itself): one key press
# ends it whatever bytes the key sends, and the terminal's mode and the window's title are as
# before after the key, after Ctrl+C, and after Ctrl+Z and fg.
# Usage: pause_test.sh ENCRYPTOR
set -euo pipefail
encryptor=$1
dir=$(mktemp -d)
socket="kestrom-pause-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
printf 'abc\n' >f.txt

pane() { tmux -L "$socket" capture-pane -p -t test; }
fail() {
  echo "FAILED: $*"
  pane
  exit 1
}
wait_for() {  # wait_for FILE-OR-PANE-TEXT
  for _ in $(seq 100); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the pane never showed: $1"
}
# Waits until the shell shows its prompt on the last line: the program has ended.
wait_for_prompt() {
  for _ in $(seq 100); do
    [[ $(pane | grep -v '^$' | tail -n 1) == '$' ]] && return 0
    sleep 0.05
  done
  fail "the shell's prompt never came back"
}
keys() { tmux -L "$socket" send-keys -t test "$@"; }
line() {
  keys -l -- "$1"
  keys Enter
}

tmux -L "$socket" new-session -d -s test -x 100 -y 30 "env PS1='$ ' dash -i"
wait_for '$'
line "printf '\\033]0;before\\007'; stty -a > before.txt; clear"

# Runs the encryptor up to its pause, ends the pause with the keys given, and checks the shell
# gets nothing of them, the mode and the title are back.
check_way_out() {
  local what=$1
  shift
  line "clear; $encryptor"
  wait_for '请输入要加密的文件名:'
  line 'f.txt'
  wait_for '请按任意键继续. . .'
  keys "$@"
  if [[ $what == suspend ]]; then
    wait_for 'Stopped'
    line 'fg'
    sleep 0.3
    keys x
  fi
  wait_for_prompt
  # Whatever the key left in the shell's input would come before this line and break it.
  line "stty -a > after.txt; echo way-out-$what"
  local _
  for _ in $(seq 100); do
    pane | grep -qx -- "way-out-$what" && break
    sleep 0.05
  done
  pane | grep -qx -- "way-out-$what" || fail "$what: the shell got more than its line"
  cmp -s before.txt after.txt || fail "$what: the terminal's mode changed: $(diff before.txt after.txt)"
  local title
  title=$(tmux -L "$socket" display -p -t test '#{pane_title}')
  [[ $title == before ]] || fail "$what: the title after exit is '$title'"
}

check_way_out 'arrow' Up
check_way_out 'function-key' F5
check_way_out 'interrupt' C-c
check_way_out 'suspend' C-z
echo "the pause: one key, any key; the mode and the title restored on every way out"
