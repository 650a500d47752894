#!/usr/bin/env bash
# Several machines on one incoming directory: each host is carry in a Wine prefix of its
# own, made afresh for this test, with a wineserver of its own, restarted for every case,
# so that the hosts' process ids collide as on separate machines and no sharing rule of
# one host is seen by another. Cases: three hosts draining one directory with moves
# (CopyFileExt, one worker each; CopyFileExt2, four workers each) and with copies (two
# workers each); then a host killed, with its wineserver, in the middle of a large move
# while another host's watch runs: its claim must be taken back after the bound (set by
# CARRY_CLAIM_STALE) and the file delivered once. Each time: every file exactly once in
# the destination, whole and dated, nothing diverted to DUBL\, nothing lost, no source
# left by a move, no failure reported by any host, and after a quiet rerun nothing under
# a temporary name and no claim. About 60-90 s, a few of them making the three prefixes.
# hosts_test.sh LOADER CARRY_EXE
set -euo pipefail
LOADER="$1"
CARRY_EXE="$2"
dir="$(mktemp -d)"
readonly hosts=3
server_pids=()
host_pids=()
cleanup() {
  for p in "${host_pids[@]}" "${server_pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  for ((h = 1; h <= hosts; h++)); do WINEPREFIX="$dir/prefix-$h" wineserver -k 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$dir"/host-*.txt "$dir"/watch.log; do [ -f "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}
win() { local p="${1//\//\\}"; echo "Z:$p"; }
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The prefixes, made side by side; each server ends once its prefix is made.
started=$SECONDS
for ((h = 1; h <= hosts; h++)); do
  (WINEPREFIX="$dir/prefix-$h" "$LOADER" cmd /c exit >/dev/null 2>&1 || true
   WINEPREFIX="$dir/prefix-$h" wineserver -w) &
done
wait
echo "made $hosts Wine prefixes in $((SECONDS - started)) s"

# Starts host $1's wineserver afresh, kept running in the foreground so that a case can
# kill it as a machine dies.
start_server() {
  WINEPREFIX="$dir/prefix-$1" wineserver -k 2>/dev/null || true
  WINEPREFIX="$dir/prefix-$1" wineserver -w 2>/dev/null || true
  WINEPREFIX="$dir/prefix-$1" wineserver -f -p &
  server_pids[$1]=$!
  WINEPREFIX="$dir/prefix-$1" "$LOADER" cmd /c exit >/dev/null 2>&1 || true
}
stop_servers() {
  for ((h = 1; h <= hosts; h++)); do
    WINEPREFIX="$dir/prefix-$h" wineserver -k 2>/dev/null || true
    [ -z "${server_pids[$h]:-}" ] || wait "${server_pids[$h]}" 2>/dev/null || true
    server_pids[$h]=
  done
}

# Files of several sizes, a few large enough that the hosts' transfers overlap, each with
# a last-write time on an even second (as a DOS date-time holds it).
make_files() {
  rm -rf "$dir/in" "$dir/out" "$dir/sent"
  mkdir -p "$dir/in" "$dir/out" "$dir/sent"
  local n size
  for ((n = 1; n <= $1; n++)); do
    size=$(( (n * 7919) % 60000 + 1 ))
    [ $((n % 50)) -ne 0 ] || size=$((3 * 1024 * 1024 + n))
    head -c "$size" /dev/urandom >"$dir/sent/f$n.dat"
  done
  touch -d '2026-12-01 10:00:00' "$dir"/sent/*.dat
  cp -p "$dir"/sent/*.dat "$dir/in/"
}
# Every file once in the destination, whole, with its date; nothing else there.
check_delivered() {
  local f name
  for f in "$dir"/sent/*.dat; do
    name="$(basename "$f")"
    cmp -s "$f" "$dir/out/${name^^}" || fail "$1: $name did not arrive whole"
    [ "$(stat -c %Y "$dir/out/${name^^}")" = "$(stat -c %Y "$f")" ] || fail "$1: $name is not dated"
  done
  [ "$(find "$dir/out" -path "$dir/out/.carrylib-tmp" -prune -o -type f -print | wc -l)" -eq \
    "$(ls "$dir/sent" | wc -l)" ] || fail "$1: the destination holds more: $(find "$dir/out" -type f | grep -v -F -f <(ls "$dir/sent" | tr a-z A-Z) | head)"
}
# After one more drain by one host, with nothing left to take: no file under a temporary
# name in either directory, no claim and no lock. Moves leave no source.
check_quiet() {
  local moved="$2"
  WINEPREFIX="$dir/prefix-1" "$LOADER" "$CARRY_EXE" "$(win "$dir/in")" "$(win "$dir/out")" \
    ${moved:+--move} --quiet >"$dir/rerun.txt" 2>&1 || fail "$1: the quiet rerun failed: $(cat "$dir/rerun.txt")"
  local temps
  temps=$(find "$dir/in/.carrylib-tmp" "$dir/out/.carrylib-tmp" -type f 2>/dev/null || true)
  [ -z "$temps" ] || fail "$1: left under temporary names: $temps"
  [ -z "$(ls -A "$dir/in/.carry-claims" 2>/dev/null)" ] || fail "$1: claims left: $(ls -A "$dir/in/.carry-claims")"
  if [ -n "$moved" ]; then
    [ -z "$(ls -A -I .carrylib-tmp -I .carry-claims "$dir/in")" ] || fail "$1: sources left: $(ls -A "$dir/in")"
  else
    [ "$(ls "$dir/in" | wc -l)" -eq "$(ls "$dir/sent" | wc -l)" ] || fail "$1: a copy took a source"
  fi
}
# No host says a file failed; the files each host says it delivered add up to at most
# the files (a copy that another host made before finds the file current).
check_reports() {
  local h total=0 n
  for ((h = 1; h <= hosts; h++)); do
    grep -q "^FAILED" "$dir/host-$h.txt" && fail "$1: host $h reports a failure"
    grep -qE " 0 failed, 0 stayed.?$" "$dir/host-$h.txt" || fail "$1: host $h's summary: $(tail -1 "$dir/host-$h.txt")"
    n=$(sed -nE 's/^(moved|copied) ([0-9]+) files \(([0-9]+) already.*/\2 \3/p' "$dir/host-$h.txt" |
      awk '{ print $1 - $2 }')
    total=$((total + n))
  done
  echo "$1: the hosts delivered $total of $(ls "$dir/sent" | wc -l) files between them"
  # A host that has met no other's claim yet takes a file found current for its own move:
  # only the counts can differ, never the files.
  local twice
  twice=$(cat "$dir"/host-*.txt | tr -d '\r' | sed -nE 's/^(moved|copied) +([^ ]+) [(].*/\2/p' | sort | uniq -d | wc -l)
  [ "$twice" -eq 0 ] || echo "$1: $twice files reported by two hosts"
}

# Case 1-3: three hosts drain one directory at once.
drain_case() {
  local name="$1" files="$2"; shift 2
  make_files "$files"
  for ((h = 1; h <= hosts; h++)); do start_server "$h"; done
  host_pids=()
  for ((h = 1; h <= hosts; h++)); do
    WINEPREFIX="$dir/prefix-$h" "$LOADER" "$CARRY_EXE" "$(win "$dir/in")" "$(win "$dir/out")" \
      --dubl "$@" >"$dir/host-$h.txt" 2>&1 &
    host_pids+=($!)
  done
  for p in "${host_pids[@]}"; do wait "$p" || true; done
  host_pids=()
  # Under Wine a program now and then ends before its own code runs, having written
  # nothing: such a host runs again, alone.
  for ((h = 1; h <= hosts; h++)); do
    for attempt in 1 2; do
      [ -s "$dir/host-$h.txt" ] && break
      WINEPREFIX="$dir/prefix-$h" "$LOADER" "$CARRY_EXE" "$(win "$dir/in")" "$(win "$dir/out")" \
        --dubl "$@" >"$dir/host-$h.txt" 2>&1 || true
    done
  done
  check_reports "$name"
  check_delivered "$name"
  local moved=""
  [[ " $* " == *" --move "* ]] && moved=1
  check_quiet "$name" "$moved"
  [ -z "$moved" ] || [ "$(ls "$dir/in" | wc -l)" -eq 0 ] || fail "$name: sources left"
  stop_servers
}
started=$SECONDS
drain_case "move, CopyFileExt, 1 worker" 300 --move
drain_case "move, CopyFileExt2, 4 workers" 300 --move --compare --workers 4
drain_case "copy, CopyFileExt, 2 workers" 200 --workers 2
echo "three hosts on one directory: $((SECONDS - started)) s"

# Case 4: host 1 dies (its carry and its wineserver killed, as a machine stops) in the
# middle of a large move, while host 2's watch runs: host 2 passes the file over while
# the claim is refreshed, takes it back once it has gone unwritten for the bound, and
# delivers it once.
started=$SECONDS
readonly bound=4
make_files 20
head -c $((1024 * 1024)) /dev/urandom >"$dir/sent/big.dat"
truncate -s 1536M "$dir/sent/big.dat"
head -c $((1024 * 1024)) /dev/urandom >>"$dir/sent/big.dat"
touch -d '2026-12-01 10:00:00' "$dir/sent/big.dat"
cp -p --sparse=always "$dir/sent/big.dat" "$dir/in/"
start_server 1
start_server 2
# Started again when Wine ends it before its own code runs (see drain_case).
for attempt in 1 2 3; do
  CARRY_CLAIM_STALE=$bound WINEPREFIX="$dir/prefix-1" "$LOADER" "$CARRY_EXE" --mask big.dat --move \
    "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/host-1.txt" 2>&1 &
  host_pids=($!)
  wait_for 30 bash -c "[ -e '$dir/in/.carry-claims/BIG.DAT' ] || ! kill -0 ${host_pids[0]} 2>/dev/null"
  [ -e "$dir/in/.carry-claims/BIG.DAT" ] || [ -s "$dir/host-1.txt" ] || continue
  break
done
[ -e "$dir/in/.carry-claims/BIG.DAT" ] || fail "host 1 did not claim big.dat"
wait_for 30 bash -c "[ -n \"\$(ls -A '$dir/out/.carrylib-tmp' 2>/dev/null)\" ]" ||
  fail "host 1 did not start the copy"
for attempt in 1 2 3; do
  CARRY_CLAIM_STALE=$bound WINEPREFIX="$dir/prefix-2" "$LOADER" "$CARRY_EXE" watch --move --settle 0 \
    --interval 0.5 --log "$(win "$dir/watch.log")" --stop-file "$(win "$dir/stop")" \
    "$(win "$dir/in")" "$(win "$dir/out")" >"$dir/host-2.txt" 2>&1 &
  host_pids[1]=$!
  wait_for 30 bash -c "grep -q ' route route=' '$dir/watch.log' 2>/dev/null || ! kill -0 ${host_pids[1]} 2>/dev/null"
  grep -q ' route route=' "$dir/watch.log" 2>/dev/null || [ -s "$dir/host-2.txt" ] || continue
  break
done
wait_for 30 bash -c "[ \$(grep -c ' moved ' '$dir/watch.log' 2>/dev/null || echo 0) -ge 20 ]" ||
  fail "host 2 did not move the small files"
# The copy still runs: the machine stops, its server first, so nothing is cleaned up.
[ -e "$dir/in/big.dat" ] || fail "the large move ended before the kill; make it larger"
kill -9 "${server_pids[1]}"
kill -9 "${host_pids[0]}" 2>/dev/null || true
wait "${host_pids[0]}" 2>/dev/null || true
killed=$EPOCHREALTIME
server_pids[1]=
[ -e "$dir/in/.carry-claims/BIG.DAT" ] || fail "the dead host's claim went with it"
grep -q " name=BIG.DAT" "$dir/watch.log" && fail "host 2 took big.dat while host 1 held it"
wait_for 60 grep -q " moved .*name=BIG.DAT" "$dir/watch.log" || fail "host 2 did not take big.dat back"
took=$(awk -v a="$killed" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t >= b - 1) }' ||
  fail "the claim was taken back $took s after the kill, before the bound of $bound s"
touch "$dir/stop"
wait_for 20 bash -c "! kill -0 ${host_pids[1]} 2>/dev/null" || fail "host 2 did not stop"
wait "${host_pids[1]}" || fail "host 2's watch ended with $?"
host_pids=()
[ "$(grep -c ' moved ' "$dir/watch.log")" -eq 21 ] || fail "host 2 moved $(grep -c ' moved ' "$dir/watch.log") files, not 21"
grep -q " failed \| quarantined " "$dir/watch.log" && fail "host 2 reports a failure"
check_delivered "killed host"
# The dead machine's copy under a temporary name stays until the library's sweep takes
# it, an hour after its last write; it is the only one.
leftovers=$(ls -A "$dir/out/.carrylib-tmp")
[ "$(echo "$leftovers" | wc -w)" -eq 1 ] || fail "left under temporary names: $leftovers"
rm -f "$dir/out/.carrylib-tmp/$leftovers"
# The dead host's presence file goes with the next host's look, the bound past.
CARRY_CLAIM_STALE=$bound check_quiet "killed host" 1
stop_servers
echo "a host killed in a large move: its claim taken back $took s after, the file delivered once ($((SECONDS - started)) s)"
