#!/usr/bin/env bash
# carry watch while its log cannot be written for a couple of seconds, twice: the lines of
# the outage are kept and written once the log takes lines again, in order and none
# lost, and the console is told at each outage. watch_log_outage_test.sh LOADER CARRY_EXE.
# Run as an ordinary user: a read-only file does not stop root.
set -euo pipefail
LOADER="$1"
CARRY_EXE="$2"
if [ "$(id -u)" -eq 0 ]; then
  echo "skipped: root writes into read-only files"
  exit 77
fi
dir="$(mktemp -d)"
source "$(dirname "$0")/watch_lib.sh"

mkdir "$dir/in" "$dir/out" "$dir/logs"
LOG_FILE="$dir/logs/watch.log"
watch_start --interval 0.2 --settle 0 --move "$(win "$dir/in")" "$(win "$dir/out")"
log="$LOG_FILE"
for round in 1 2; do
  chmod a-w "$log" "$dir/logs"
  drop_files "round$round" 2 1000 "$dir/in"
  wait_for 10 test -e "$dir/out/ROUND$round-2.DAT" -a ! -e "$dir/in/round$round-2.dat" ||
    fail "round $round: not delivered while the log was down"
  sleep 1
  [ "$(grep -c " moved " "$log")" -eq $(( (round - 1) * 2 )) ] || fail "round $round: the log took lines while read-only"
  chmod u+w "$log" "$dir/logs"
  wait_for 5 bash -c "[ \$(grep -c ' moved ' '$log') -eq $((round * 2)) ]" ||
    fail "round $round: the kept lines were not written once the log could be"
done
watch_finish 0
cp "$log" "$dir/watch.log"  # for fail's report

order="$(grep -o " moved route=main name=[A-Z0-9-]*.DAT" "$log" | sed 's/.*name=//' | tr '\n' ' ')"
[ "$order" = "ROUND1-1.DAT ROUND1-2.DAT ROUND2-1.DAT ROUND2-2.DAT " ] || fail "the moved lines: $order"
[ "$(grep -c "cannot append to the log file" "$dir/console.txt")" -eq 2 ] ||
  fail "not one console warning per outage"
[ "$(grep -c "takes lines again" "$dir/console.txt")" -eq 2 ] || fail "the recovery is not told"
grep -q " stop reason=stop-file moved=4 " "$log" || fail "no stop line"
[ "$(grep -c "lost-lines" "$log")" -eq 0 ] || fail "lines lost below the bound"
echo "two log outages: every line kept and written afterwards, one warning each"
