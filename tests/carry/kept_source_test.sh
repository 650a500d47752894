#!/usr/bin/env bash
# A move whose incoming directory refuses the deletion of its sources: the library
# delivers each file and answers success, and the source stays. carry tells it from its
# next listing, once per file: the one-shot drain with a `current` line and the summary's
# count of files already current, carry watch with one `current` event and no further
# transfer of the file at later polls. kept_source_test.sh LOADER CARRY_EXE. Run as an
# ordinary user: a read-only directory does not stop root.
set -euo pipefail
loader="$1"
carry="$2"
if [ "$(id -u)" -eq 0 ]; then
  echo "skipped: root deletes from read-only directories"
  exit 77
fi
dir="$(mktemp -d)"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
  chmod -R u+w "$dir" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$dir"/*.txt "$dir"/*.log; do [ -e "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p"; }
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

mkdir "$dir/in" "$dir/out"
printf 'first\n' >"$dir/in/a.dat"
printf 'second\n' >"$dir/in/b.dat"
chmod a-w "$dir/in"
status=0
"$loader" "$carry" --move "$(win "$dir/in")" "$(win "$dir/out")" 2>&1 | tr -d '\r' >"$dir/drain.txt" ||
  status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
[ -e "$dir/in/a.dat" ] && [ -e "$dir/in/b.dat" ] || fail "a source went from a read-only directory"
cmp -s "$dir/in/a.dat" "$dir/out/A.DAT" && cmp -s "$dir/in/b.dat" "$dir/out/B.DAT" || fail "not delivered"
for n in a b; do
  [ "$(grep -c "^current $n.dat (.* bytes) in the destination; the source stays" "$dir/drain.txt")" -eq 1 ] ||
    fail "$n.dat not told once as current"
done
grep -q "^moved 2 files (2 already current), " "$dir/drain.txt" || fail "summary"

rm -rf "$dir/out"
mkdir "$dir/out"
"$loader" "$carry" watch --move --interval 0.2 --settle 0 --log "$(win "$dir/watch.log")" \
  --stop-file "$(win "$dir/stop")" "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/console.txt" 2>&1 &
pid=$!
count() { local n; n="$(grep -c " $1 route=main " "$dir/watch.log" 2>/dev/null)" || true; echo "${n:-0}"; }
both_told() { [ "$(count current)" -ge 2 ]; }
wait_for 60 both_told || fail "the kept sources were not told"
sleep 2  # ten polls more
touch "$dir/stop"
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "carry watch did not stop"
wait "$pid" || true
pid=
[ "$(count moved)" -eq 2 ] || fail "moved $(count moved) times"
[ "$(count current)" -eq 2 ] || fail "current $(count current) times"
grep -q " stop reason=stop-file moved=0 copied=0 current=2 " "$dir/watch.log" || fail "stop counts"
echo "kept sources told once as current, and not transferred again"
