#!/usr/bin/env bash
# A backlog drained by carry watch against the one-shot drain of carry on the same files:
# watch_backlog.sh CARRY_EXE WORK_DIR [FILES] [LOAD] [ARRIVALS]
# FILES small files (default 20000) are moved from WORK_DIR/in to WORK_DIR/out, first by
# `carry IN OUT --move`, then, made again, by `carry watch` with the default settings.
# With LOAD 1 (the default) another process keeps writing and flushing a file on the same
# disk meanwhile. With ARRIVALS (files a second, default 0) a writer adds new files while
# each drain runs, named to come before the backlog in a listing. Prints each drain's rate
# over the backlog's files, the watch's rate for each 10 s, and the ratio of the watch's
# rate to the drain's. Needs WINEPREFIX and the Wine environment.
set -euo pipefail
carry="$1"
work="$2"
files="${3:-20000}"
load="${4:-1}"
arrivals="${5:-0}"
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }

make_backlog() {
  rm -rf "$work/in" "$work/out"
  mkdir -p "$work/in" "$work/out"
  # Names in lower case, as a Linux writer leaves them; 4 KiB each; an hour old, so that
  # none waits to settle.
  (cd "$work/in" && head -c 4096 /dev/urandom >proto &&
    seq -f 'f%06g.dat' 1 "$files" | xargs -n 1000 sh -c 'for n; do cp proto "$n"; done' sh &&
    rm proto && touch -d '1 hour ago' ./*.dat)
  sync
}
left() { find "$work/in" -maxdepth 1 -type f -name 'f*.dat' | wc -l; }
writer=""
start_writer() {
  [ "$arrivals" = 0 ] && return
  (n=0; while :; do n=$((n + 1)); printf 'new %s\n' $n >"$work/in/a$(printf %06d $n).dat"
    sleep "$(awk -v r="$arrivals" 'BEGIN { print 1 / r }')"; done) &
  writer=$!
}
stop_writer() { [ -z "$writer" ] || kill $writer 2>/dev/null || true; writer=""; }

loader=""
if [ "$load" = 1 ]; then
  mkdir -p "$work/load"
  (while :; do dd if=/dev/zero of="$work/load/flush" bs=1M count=16 conv=fsync 2>/dev/null; done) &
  loader=$!
fi
trap 'stop_writer; [ -z "$loader" ] || kill $loader 2>/dev/null || true' EXIT

make_backlog
start=$EPOCHREALTIME
start_writer
wine "$carry" "$(windows_dir "$work/in")" "$(windows_dir "$work/out")" --move --quiet \
  >"$work/drain.txt" 2>&1 || true
stop_writer
drain=$(awk -v a="$start" -v b="$EPOCHREALTIME" -v n="$files" -v l="$(left)" \
  'BEGIN { printf "%.1f", (n - l) / (b - a) }')
echo "one-shot drain: $(tail -1 "$work/drain.txt")"
echo "one-shot drain: $drain files/s"

make_backlog
rm -f "$work/watch.log" "$work/stop"
start=$EPOCHREALTIME
wine "$carry" watch "$(windows_dir "$work/in")" "$(windows_dir "$work/out")" --move --quiet \
  --log "$(windows_dir "$work")watch.log" --stop-file "$(windows_dir "$work")stop" \
  >"$work/watch.txt" 2>&1 &
watcher=$!
start_writer
last=$files
tick=$EPOCHREALTIME
while :; do
  sleep 1
  n=$(left)
  now=$EPOCHREALTIME
  if [ "$n" -eq 0 ] || awk -v a="$tick" -v b="$now" 'BEGIN { exit !(b - a >= 10) }'; then
    awk -v a="$tick" -v b="$now" -v d=$((last - n)) -v s="$start" \
      'BEGIN { printf "watch: %5.0f-%5.0f s: %6.1f files/s\n", a - s, b - s, d / (b - a) }'
    last=$n
    tick=$now
  fi
  [ "$n" -eq 0 ] && break
  if awk -v a="$start" -v b="$now" 'BEGIN { exit !(b - a > 1800) }'; then
    echo "watch: $n files left after 30 minutes" >&2
    break
  fi
done
end=$EPOCHREALTIME
stop_writer
: >"$work/stop"
wait $watcher || true
watch=$(awk -v a="$start" -v b="$end" -v n="$files" -v l="$(left)" \
  'BEGIN { printf "%.1f", (n - l) / (b - a) }')
echo "watch: $watch files/s"
awk -v w="$watch" -v d="$drain" 'BEGIN { printf "watch / drain: %.2f\n", w / d }'
