#!/usr/bin/env bash
# carry watch while a destination refuses writes for a few seconds: the main destination,
# the second (archive) directory, then the staging directory, made read-only, and the main
# destination of a route with workers. Files dropped meanwhile wait in the
# incoming directory, the route is paused and resumed once each, nothing is quarantined,
# and every file arrives whole after the restore. watch_outage_test.sh LOADER CARRY_EXE.
# Run as an ordinary user: a read-only directory does not stop root.
set -euo pipefail
LOADER="$1"
CARRY_EXE="$2"
if [ "$(id -u)" -eq 0 ]; then
  echo "skipped: root writes into read-only directories"
  exit 77
fi
dir="$(mktemp -d)"
source "$(dirname "$0")/watch_lib.sh"

readonly files=10 size=300000 outage=3
# outage ROLE [OPTIONS...]: ROLE (out, arc or stage) is read-only while the files are dropped.
outage() {
  local role="$1"; shift
  rm -rf "$dir/in" "$dir/out" "$dir/arc" "$dir/stage" "$dir/sent" "$dir/watch.log"
  mkdir "$dir/in" "$dir/out" "$dir/arc" "$dir/stage"
  watch_start --interval 0.2 --attempts 2 --settle 0 --move "$@" \
    "$(win "$dir/in")" "$(win "$dir/out")"
  chmod a-w "$dir/$role"
  drop_files "$role" "$files" "$size" "$dir/in"
  wait_for 10 logged_at_least " paused route=main " 1 || fail "$role: the route did not pause"
  sleep "$outage"
  [ "$(ls "$dir/in" | wc -l)" -eq "$files" ] || fail "$role: files left the incoming directory during the outage"
  chmod u+w "$dir/$role"
  wait_for 30 logged_at_least " moved route=main " "$files" || fail "$role: not every file arrived after the restore"
  watch_finish 0
  all_delivered "$role" "$dir/out"
  [ "$role" != arc ] || all_delivered "$role" "$dir/arc"
  [ -z "$(ls -A -I .carrylib-tmp -I .carry-claims "$dir/in")" ] && [ -z "$(ls -A "$dir/in/.carrylib-tmp" 2>/dev/null)" ] || fail "$role: sources left behind: $(ls -A "$dir/in")"
  # The library's temporary folder aside, which holds nothing once every copy is placed.
  [ -z "$(ls -A "$dir/out/.carrylib-tmp" 2>/dev/null)" ] || fail "$role: a temporary copy was left"
  [ "$(ls -A -I .carrylib-tmp "$dir/out" | wc -l)" -eq "$files" ] ||
    fail "$role: the destination holds $(ls -A "$dir/out")"
  for event in " failed " " quarantined " " quarantine-failed "; do
    [ "$(logged "$event")" -eq 0 ] || fail "$role: the outage counted against the files ($event)"
  done
  [ "$(logged " paused route=main ")" -eq 1 ] || fail "$role: paused more than once"
  [ "$(logged " resumed route=main ")" -eq 1 ] || fail "$role: not resumed once"
  grep -q " stop reason=stop-file moved=$files .* failed-attempts=0 quarantined=0 " "$dir/watch.log" ||
    fail "$role: the totals"
  echo "$role read-only for ${outage}s: $files of $files delivered, none quarantined"
}

outage out
grep -q -F " paused route=main destination=$(win "$dir/out")\ reason=\"no file can be created, written and removed" \
  "$dir/watch.log" || fail "the paused line names the destination and why"
outage arc --second "$(win "$dir/arc")"
grep -q -F " paused route=main second=$(win "$dir/arc")\ reason=" "$dir/watch.log" ||
  fail "the paused line names the second directory"
outage stage --stage "$(win "$dir/stage")"
grep -q -F " paused route=main staging=$(win "$dir/stage")\ reason=" "$dir/watch.log" ||
  fail "the paused line names the staging directory"
# The library's own folder there may stay, empty.
[ -z "$(ls -A -I .carrylib-tmp "$dir/stage")" ] && [ -z "$(ls -A "$dir/stage/.carrylib-tmp" 2>/dev/null)" ] ||
  fail "the staging directory kept $(ls -AR "$dir/stage")"
# With workers the whole route pauses once, whichever worker's file failed first; the
# others' failed files in hand keep their counts too.
outage out --workers 4
grep " paused route=main " "$dir/watch.log" | grep -q " worker=[1-4]" ||
  fail "the paused line of a route with workers names the worker"

# Stopped while paused: the file waits in the incoming directory, and the summary says so.
rm -rf "$dir/in" "$dir/out" "$dir/watch.log"
mkdir "$dir/in" "$dir/out"
watch_start --interval 0.2 --settle 0 --move "$(win "$dir/in")" "$(win "$dir/out")"
chmod a-w "$dir/out"
drop_files waiting 1 1000 "$dir/in"
wait_for 10 logged_at_least " paused route=main " 1 || fail "the route did not pause"
watch_finish 0
chmod u+w "$dir/out"
[ -e "$dir/in/waiting-1.dat" ] || fail "the waiting file left the incoming directory"
grep -q -F "still paused: route=main destination=$(win "$dir/out")\\ reason=\"no file can be created" \
  "$dir/console.txt" || fail "the summary does not name the paused route"
echo "stopped while paused: the file waits, the summary names the route"
