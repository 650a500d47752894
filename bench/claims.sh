#!/usr/bin/env bash
# What claiming each file costs carry, and what several hosts on one incoming directory
# gain: claims.sh CARRY_EXE WORK_DIR [FILES] [ROUNDS]
# 1. One host alone: FILES small files (default 20000, 4 KiB each) moved from WORK_DIR/in
#    to WORK_DIR/out by `carry --move`, with claims and with --no-claims in turn, ROUNDS
#    times each (default 2), on the disk of WORK_DIR. Prints each drain's rate, then the
#    claims' cost: the extra time per file and the share of the rate it takes.
# 2. Three hosts at once: the same backlog moved by three `carry --move`, each in a Wine
#    prefix of its own (a wineserver of its own, as on three machines), against one host
#    alone in the first of them. Prints both rates, their ratio, and whether every file
#    arrived once.
# The prefixes are made in WORK_DIR on first use. Needs the Wine environment (WINEDEBUG,
# WINEARCH...); WINEPREFIX is the one host's prefix of part 1.
set -euo pipefail
carry="$1"
work="$2"
files="${3:-20000}"
rounds="${4:-2}"
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }
mkdir -p "$work"
in="$(windows_dir "$work/in")"
out="$(windows_dir "$work/out")"

make_backlog() {
  rm -rf "$work/in" "$work/out"
  mkdir -p "$work/in" "$work/out"
  # Lower-case names, as a Linux writer leaves them; an hour old.
  (cd "$work/in" && head -c 4096 /dev/urandom >proto &&
    seq -f 'f%06g.dat' 1 "$files" | xargs -n 1000 sh -c 'for n; do cp proto "$n"; done' sh &&
    rm proto && touch -d '1 hour ago' ./*.dat)
  sync
}
# Runs carry once; prints the seconds it took.
drain() {
  local start=$EPOCHREALTIME
  wine "$carry" "$in" "$out" --move --quiet "$@" >"$work/drain.txt" 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }'
}
check_delivered() {
  local left got
  left=$(find "$work/in" -maxdepth 1 -type f | wc -l)
  got=$(find "$work/out" -maxdepth 1 -type f -iname 'f*.dat' | wc -l)
  [ "$left" -eq 0 ] && [ "$got" -eq "$files" ] || echo "  NOT ALL DELIVERED: $left left, $got of $files arrived"
}

echo "one host alone, $files files of 4 KiB, carry --move, on $(df -T "$work" | awk 'NR == 2 { print $2 }')"
with=0 without=0
for round in $(seq 1 "$rounds"); do
  for mode in claims no-claims; do
    make_backlog
    if [ $mode = claims ]; then s=$(drain); with=$(awk -v a=$with -v b=$s 'BEGIN { print a + b }')
    else s=$(drain --no-claims); without=$(awk -v a=$without -v b=$s 'BEGIN { print a + b }'); fi
    awk -v m=$mode -v s=$s -v n=$files -v r=$round 'BEGIN { printf "  round %d %-9s %7.1f files/s (%.1f s)\n", r, m, n / s, s }'
    check_delivered
  done
done
awk -v w=$with -v o=$without -v n=$files -v r=$rounds 'BEGIN {
  printf "  claims: %.0f us per file, %.1f%% of the rate without them (%.1f against %.1f files/s)\n",
    (w - o) / (n * r) * 1e6, (1 - o / w) * 100, n * r / w, n * r / o }'

# Three hosts, each in its own prefix.
prefixes=()
for i in 1 2 3; do
  p="$work/prefix-$i"
  if [ ! -d "$p" ]; then
    WINEPREFIX="$p" wine cmd /c exit >/dev/null 2>&1 || true
    WINEPREFIX="$p" wineserver -w
  fi
  prefixes+=("$p")
  # Each host's server runs before the clock starts, as on a machine that is up.
  WINEPREFIX="$p" wineserver -p
  WINEPREFIX="$p" wine cmd /c exit >/dev/null 2>&1 || true
done
echo "three hosts on one incoming directory, each in a Wine prefix of its own"
make_backlog
one=$(WINEPREFIX="${prefixes[0]}" drain)
check_delivered
make_backlog
start=$EPOCHREALTIME
pids=()
for i in 0 1 2; do
  WINEPREFIX="${prefixes[$i]}" wine "$carry" "$in" "$out" --move --quiet \
    >"$work/host-$i.txt" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done
three=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
check_delivered
for i in 0 1 2; do echo "  host $((i + 1)): $(grep -E '^moved' "$work/host-$i.txt" || echo '(no summary)')"; done
awk -v a=$one -v b=$three -v n=$files 'BEGIN {
  printf "  one host %.1f files/s, three hosts %.1f files/s together: %.2f times\n", n / a, n / b, a / b }'
for p in "${prefixes[@]}"; do WINEPREFIX="$p" wineserver -k 2>/dev/null || true; done
