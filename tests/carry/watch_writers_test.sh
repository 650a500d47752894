#!/usr/bin/env bash
# carry watch fed by Linux writers, which take no part in Windows sharing modes: a file
# written in chunks over several seconds is taken once it has settled, whole and once; a
# writer that copies to a temporary dot name and renames it has its file delivered once,
# under its final name only. watch_writers_test.sh LOADER CARRY_EXE.
set -euo pipefail
LOADER="$1"
CARRY_EXE="$2"
dir="$(mktemp -d)"
source "$(dirname "$0")/watch_lib.sh"

mkdir "$dir/in" "$dir/out" "$dir/sent"
watch_start --interval 0.2 --settle 1 --move "$(win "$dir/in")" "$(win "$dir/out")"

# Eight chunks of 64 KiB, 0.4 s apart: the file grows for about 3 s, each pause shorter
# than the settle time.
head -c $((8 * 65536)) /dev/urandom >"$dir/sent/slow.dat"
for ((i = 0; i < 8; i++)); do
  dd if="$dir/sent/slow.dat" bs=65536 skip=$i count=1 status=none >>"$dir/in/slow.dat"
  sleep 0.4
  # Neither delivered nor being copied (a copy is written in the library's own folder).
  [ ! -e "$dir/out/SLOW.DAT" ] && [ -z "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] ||
    fail "taken after chunk $((i + 1)) of 8, while still being written"
done
wait_for 10 logged_at_least " moved route=main name=SLOW.DAT " 1 || fail "the slow file was not delivered"
cmp -s "$dir/sent/slow.dat" "$dir/out/SLOW.DAT" || fail "the slow file arrived cut"

# cp to a temporary name, then mv to the final one, as many transfer tools do.
head -c $((20 * 1024 * 1024)) /dev/urandom >"$dir/sent/huge.dat"
cp "$dir/sent/huge.dat" "$dir/in/.HUGE.tmp"
sleep 0.5
mv "$dir/in/.HUGE.tmp" "$dir/in/HUGE.DAT"
wait_for 15 logged_at_least " moved route=main name=HUGE.DAT " 1 || fail "the renamed file was not delivered"
cmp -s "$dir/sent/huge.dat" "$dir/out/HUGE.DAT" || fail "the renamed file arrived cut"
sleep 1
watch_finish 0

[ "$(logged " name=SLOW.DAT ")" -eq 1 ] || fail "the slow file was handled more than once"
[ "$(logged "HUGE.TMP")" -eq 0 ] || fail "the temporary name was taken"
[ "$(logged " moved ")" -eq 2 ] || fail "files delivered other than the two"
[ "$(logged " failed ")" -eq 0 ] || fail "a failed attempt"
# The library's temporary folder aside, which holds nothing once every copy is placed.
[ -z "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] || fail "a temporary copy was left"
[ "$(ls -A -I .carrylib-tmp "$dir/out")" = "$(printf 'HUGE.DAT\nSLOW.DAT')" ] ||
  fail "the destination holds $(ls -A "$dir/out")"
echo "a chunked Linux writer and a temp-then-rename writer: each file delivered once, whole"
