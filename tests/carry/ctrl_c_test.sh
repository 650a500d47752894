#!/usr/bin/env bash
# carry watch stopped with Ctrl-C (SIGINT, which Wine hands to a console program as
# CTRL_C_EVENT) in the middle of a transfer: the file in hand is finished, the summary is
# written and the exit code is 0. Then the one-shot drain `carry --move` stopped the same
# way in the middle of a move of many files: the file in hand is finished, nothing is left
# under a temporary name, every file is whole on one side, and the exit code is 1. ctrl_c_test.sh LOADER CARRY_EXE, where LOADER is the Wine
# loader of CARRY_EXE's own architecture: the process it becomes is the one signalled.
set -euo pipefail
loader="$1"
carry="$2"
dir="$(mktemp -d)"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- log"; cat "$dir/watch.log" 2>/dev/null; echo "--- console"; cat "$dir/console.txt"; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p"; }
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

mkdir "$dir/in" "$dir/out"
head -c $((96 * 1024 * 1024)) /dev/urandom >"$dir/big.dat"
"$loader" "$carry" watch --interval 0.2 --move --log "$(win "$dir/watch.log")" \
  "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/console.txt" 2>&1 &
pid=$!
wait_for 30 grep -q " route route=main " "$dir/watch.log" 2>/dev/null || fail "carry did not start"
# Wine names a process after the Windows program it runs: a process that only waits for
# carry to end would not pass the signal on.
program="$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)"
[[ "${program,,}" == *carry.exe ]] || fail "process $pid runs $program, not carry"

# Written beside the incoming directory and renamed into it whole: the library lists dot
# files too, and Linux tools keep no Windows sharing mode that would keep it off a file
# still being written.
cp "$dir/big.dat" "$dir/big.part" && mv "$dir/big.part" "$dir/in/big.dat"
# The copy appears under a temporary name in the library's own folder of the destination
# when it starts; stop then, while it is being written.
start=$SECONDS
until [ -n "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] || [ -e "$dir/out/BIG.DAT" ]; do
  [ $((SECONDS - start)) -lt 20 ] || fail "the transfer did not start"
done
kill -INT "$pid"
status=0
wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "carry did not stop on Ctrl-C"
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit code $status"
cmp -s "$dir/big.dat" "$dir/out/BIG.DAT" || fail "the file in hand was cut off"
[ ! -e "$dir/in/big.dat" ] || fail "the source of a finished move is still there"
grep -q " moved route=main name=BIG.DAT size=100663296 " "$dir/watch.log" || fail "no moved event"
grep -q " stop reason=ctrl-c moved=1 " "$dir/watch.log" || fail "no stop event"
grep -q "^watch stopped (ctrl-c)" "$dir/console.txt" || fail "no summary"
echo "carry watch finished the file in hand and stopped on Ctrl-C"

rm -rf "$dir/in" "$dir/out"
mkdir "$dir/in" "$dir/out"
for i in 1 2 3 4 5 6 7 8; do head -c $((12 * 1024 * 1024)) "$dir/big.dat" >"$dir/in/part$i.dat"; done
"$loader" "$carry" --move "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/console.txt" 2>&1 &
pid=$!
start=$SECONDS
until [ -n "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] && [ -e "$dir/out/PART1.DAT" ]; do
  [ $((SECONDS - start)) -lt 30 ] || fail "the drain did not start its second file"
done
kill -INT "$pid"
status=0
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "carry did not stop on Ctrl-C"
wait "$pid" || status=$?
pid=
[ "$status" -eq 1 ] || fail "exit code $status of a drain stopped before its end"
grep -q "; stopped by ctrl-c after the files in hand" "$dir/console.txt" || fail "no summary of the stop"
[ -z "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] || fail "a copy is left under a temporary name"
moved=0
for i in 1 2 3 4 5 6 7 8; do
  if [ -e "$dir/out/PART$i.DAT" ]; then
    [ ! -e "$dir/in/part$i.dat" ] || fail "part$i.dat is on both sides"
    cmp -s <(head -c $((12 * 1024 * 1024)) "$dir/big.dat") "$dir/out/PART$i.DAT" || fail "PART$i.DAT cut off"
    moved=$((moved + 1))
  else
    [ -e "$dir/in/part$i.dat" ] || fail "part$i.dat is on neither side"
  fi
done
[ "$moved" -lt 8 ] || fail "the stop came after the last file"
grep -q "^moved $moved files " "$dir/console.txt" || fail "the summary does not count $moved moved files"
echo "carry --move finished the file in hand and stopped on Ctrl-C after $moved of 8 files"
