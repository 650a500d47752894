#!/usr/bin/env bash
# What carry says about the files it leaves, made from Linux where Win32 cannot make them:
# a copy larger than one batch reaches every file; an empty file, names Windows keeps for
# devices and names ending in a dot or a space never reach a transfer (a.dat. beside a.dat
# of the same size and date would open a.dat), and each is said, with its reason, by the
# one-shot drain (lines, summary, exit code 1), its dry run and carry watch (the log once,
# the status file's stuck files). drain_names_test.sh LOADER CARRY_EXE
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
fail() { echo "FAIL: $*" >&2; for f in "$dir"/*.txt "$dir"/*.log "$dir"/*.prom; do [ -e "$f" ] && { echo "--- $f"; cat "$f"; }; done; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p"; }
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The console's lines, without the carriage returns that Wine may add.
carry() { local s=0; "$loader" "$carry" "$@" 2>"$dir/stderr.txt" >"$dir/raw.txt" || s=$?; tr -d '\r' <"$dir/raw.txt"; return $s; }

# A copy of 250 files with batches of 10: the sources stay, and every file is reached.
mkdir -p "$dir/many" "$dir/copies"
for i in $(seq 1 250); do echo "file $i" >"$dir/many/f$i.dat"; done
status=0
carry --batch 10 --quiet "$(win "$dir/many")" "$(win "$dir/copies")" >"$dir/copy.txt" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status of a copy of every file"
grep -q "^copied 250 files (0 already current), .* 0 failed, 0 stayed$" "$dir/copy.txt" || fail "not 250 copied"
[ "$(find "$dir/copies" -maxdepth 1 -type f | wc -l)" -eq 250 ] || fail "not every file copied"
[ "$(find "$dir/many" -maxdepth 1 -type f | wc -l)" -eq 250 ] || fail "a copy took a source"

# Names the library must not be handed, an empty file, and one ordinary file.
refused=(nul.dat aux.txt con.log com1.dat lpt1.txt prn.dat 'conin$.dat' a.dat. 'b.dat ')
make_names() {  # make_names DIR
  mkdir -p "$1"
  for n in "${refused[@]}"; do printf 'bytes of %s\n' "$n" >"$1/$n"; done
  : >"$1/empty.dat"
  printf 'bytes of a.dat\n' >"$1/a.dat"
  printf 'bytes of a.dat.\n' >"$1/a.dat."  # the size and the date of a.dat
  touch -d '1 hour ago' "$1"/*
}
make_names "$dir/in"
mkdir -p "$dir/out"
carry --dry-run "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/dry.txt" || fail "dry run failed"
for n in "${refused[@]}" empty.dat; do
  [ "$(grep -c "^dry-run refuse name=\"\?${n//$/\\$}\"\? " "$dir/dry.txt")" -eq 1 ] || fail "dry run does not refuse $n"
done
grep -q "^dry-run deliver name=a.dat " "$dir/dry.txt" || fail "dry run does not deliver a.dat"

status=0
carry --move "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/drain.txt" || status=$?
[ "$status" -eq 1 ] || fail "exit code $status with files left in incoming"
grep -q "^moved 1 files (0 already current), .* 0 failed, 10 stayed$" "$dir/drain.txt" || fail "summary"
for n in "${refused[@]}" empty.dat; do
  [ "$(grep -c "^stays  ${n//$/\\$}: " "$dir/drain.txt")" -eq 1 ] || fail "$n not told once"
  [ -e "$dir/in/$n" ] || fail "$n left incoming"
done
grep -q "^stays  a.dat.: ends in a dot or a space" "$dir/drain.txt" || fail "a.dat.'s reason"
cmp -s <(printf 'bytes of a.dat\n') "$dir/out/A.DAT" || fail "A.DAT is not a.dat"
[ "$(find "$dir/out" -maxdepth 1 -type f | wc -l)" -eq 1 ] || fail "more than a.dat delivered"

# The watch: each told once in the log, counted among the stuck files, none transferred.
rm -rf "$dir/in" "$dir/out"
make_names "$dir/in"
mkdir -p "$dir/out"
"$loader" "$carry" watch --move --interval 0.2 --settle 0.5 --log "$(win "$dir/watch.log")" \
  --status "$(win "$dir/status.prom")" --stop-file "$(win "$dir/stop")" \
  "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/console.txt" 2>&1 &
pid=$!
wait_for 60 grep -q ' moved route=main name=A.DAT ' "$dir/watch.log" 2>/dev/null || fail "a.dat not moved"
sleep 2  # polls after the first
wait_for 20 grep -q 'reason="empty"} 1' "$dir/status.prom" 2>/dev/null || fail "the empty file is not stuck"
grep -q 'carry_route_stuck_files{route="main",reason="refused-name"} 9' "$dir/status.prom" ||
  fail "the refused names are not stuck"
touch "$dir/stop"
wait_for 30 bash -c "! kill -0 $pid 2>/dev/null" || fail "carry watch did not stop"
wait "$pid" || true
pid=
for n in "${refused[@]}" empty.dat; do
  [ "$(grep -c " unnamable route=main name=\"\?${n//$/\\$}\"\? " "$dir/watch.log")" -eq 1 ] || fail "$n not logged once"
  [ -e "$dir/in/$n" ] || fail "the watch took $n"
done
[ "$(find "$dir/out" -maxdepth 1 -type f | wc -l)" -eq 1 ] || fail "the watch delivered more than a.dat"
[ "$(grep -c ' moved route=' "$dir/watch.log")" -eq 1 ] || fail "more than one move"
echo "every file of a copy reached; refused names and an empty file told and left alone"
