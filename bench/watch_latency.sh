#!/usr/bin/env bash
# How long carry watch takes from a file's arrival to its delivery, and what it costs
# when idle: watch_latency.sh CARRY_EXE WORK_DIR [FILES] [GAP_SEC] [IDLE_SEC]
# A route of the default settings (interval 2 s, settle 1 s) moves FILES small files
# (default 60) written FILES apart by GAP_SEC (default 0.3) by a Linux writer; a file's
# delivery is the moment its final name shows in the destination. Prints the median, the
# 99th percentile and the worst, then the watch's CPU time over IDLE_SEC idle seconds
# (default 60) as a share of one core. Needs WINEPREFIX and the Wine environment.
set -euo pipefail
carry="$1"
work="$2"
files="${3:-60}"
gap="${4:-0.3}"
idle="${5:-60}"
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
log="$work/watch.log"
stop="$work/stop"
wine "$carry" watch "$(windows_dir "$work/in")" "$(windows_dir "$work/out")" --move --quiet \
  --log "$(windows_dir "$work")watch.log" --stop-file "$(windows_dir "$work")stop" \
  >"$work/console.txt" 2>&1 &
for _ in $(seq 300); do grep -q " route route=" "$log" 2>/dev/null && break; sleep 0.1; done
grep -q " route route=" "$log" || { echo "the watch did not start" >&2; exit 1; }
sleep 3  # the first polls of a new process are slower

# The writer: each file's arrival time, then the file itself.
(
  for i in $(seq -w 1 "$files"); do
    t=$EPOCHREALTIME
    printf 'file %s\n' "$i" >"$work/in/f$i.dat"
    echo "$i $t" >>"$work/arrived"
    sleep "$gap"
  done
) &
writer=$!
declare -A delivered=()
count=0
deadline=$(( $(date +%s) + 60 + files ))
while [ $count -lt "$files" ] && [ "$(date +%s)" -lt "$deadline" ]; do
  for f in "$work"/out/F*.DAT; do
    [ -e "$f" ] || continue
    n="${f##*/F}"; n="${n%.DAT}"
    [ -n "${delivered[$n]:-}" ] && continue
    delivered[$n]=$EPOCHREALTIME
    count=$((count + 1))
  done
  sleep 0.01
done
wait $writer
for n in "${!delivered[@]}"; do echo "$n ${delivered[$n]}"; done | sort >"$work/delivered"
sort "$work/arrived" | join - "$work/delivered" | awk '{ printf "%.3f\n", $3 - $2 }' | sort -n \
  >"$work/latency"
awk -v want="$files" '{ v[NR] = $1 } END {
  if (NR < want) printf "only %d of %d files delivered\n", NR, want
  p99 = int(0.99 * NR + 0.999); if (p99 < 1) p99 = 1
  med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "arrival to delivery over %d files: median %.3f s, p99 %.3f s, worst %.3f s\n", NR, med, v[p99], v[NR]
}' "$work/latency"

# Idle: the CPU time of the watch's own process (user and system) over the idle time.
pid=""
for p in /proc/[0-9]*; do
  if tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -q "carry.exe watch .*${work##*/}"; then
    pid="${p#/proc/}"
    break
  fi
done
if [ -n "$pid" ]; then
  ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
  hz=$(getconf CLK_TCK)
  before=$(ticks)
  sleep "$idle"
  after=$(ticks)
  awk -v t=$((after - before)) -v hz="$hz" -v s="$idle" \
    'BEGIN { printf "idle CPU over %d s: %.2f %% of one core\n", s, 100 * t / hz / s }'
fi
: >"$stop"
for _ in $(seq 200); do [ -e "$stop" ] || break; sleep 0.1; done
sleep 1
