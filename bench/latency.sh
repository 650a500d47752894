#!/usr/bin/env bash
# Moving files into a share whose every request costs a round trip: FILES files (default
# 1000) of 16 KiB, from a RAM disk onto the latency drive (bench/latency_drive, mapped as
# drive X:) with 1 ms and 3 ms per request, by the bare mover (bench_mover: create under a
# temporary name, write, date, flush, close, rename into place without replacing, delete
# the source) and by `carry --move` and `carry watch
# --move` with 1, 4, 8 and 16 workers; then carry from one RAM disk directory to another
# with 1 and 4 workers. One run each. Each run mounts the drive afresh, and its counters
# (the delays charged per file) are summed in its row: every mover must make the same
# requests per file.
#   latency.sh BUILD_DIR [FILES]   (run by scripts/bench.sh with WINEPREFIX set; mounting
#                                   the drive needs root and /dev/fuse, else only the RAM
#                                   disk figures are measured)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
files="${2:-1000}"
bin="$build/bin"
# shellcheck source=../scripts/latency_drive.sh
source "$here/scripts/latency_drive.sh"

work="$(mktemp -d /dev/shm/carry-latency.XXXXXX)"
mount="$work/mount"
drive_link="$WINEPREFIX/dosdevices/x:"
cleanup() {
  latency_drive_unmount "$mount"
  rm -f "$drive_link"
  # Never remove anything under a mount: the backing directory is removed only unmounted.
  latency_drive_mounted "$mount" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

win() { local p="${1//\//\\}"; echo "Z:$p"; }
now() { date +%s.%N; }

drive=""
if latency_drive_can_mount && drive="$(latency_drive_build "$build/latency_drive")"; then
  ln -sfn "$mount" "$drive_link"
else
  echo "latency: the drive cannot be mounted here; measuring the RAM disk only" >&2
  drive=""
fi

src="$work/source"
backing="$work/backing"
counters="$work/counters.tsv"
# Fresh source files, an empty target, and (for the drive) a fresh mount of the target.
prepare() {  # prepare DELAY_US (0: no drive)
  latency_drive_unmount "$mount"
  rm -rf "$src" "$backing"
  mkdir -p "$src" "$backing/out"
  (cd "$src" && head -c $((16384 * files)) /dev/urandom |
     split -b 16384 -a 6 -d --additional-suffix=.dat - f)
  rm -f "$counters"
  if [ "$1" -gt 0 ]; then
    latency_drive_mount "$drive" "$backing" "$mount" "$1" "$counters"
    target='X:\out'
  else
    target="$(win "$backing/out")"
  fi
}
# Checks the run and prints its row: what ran, the seconds, files/s, the delays per file.
declare -A rate
finish() {  # finish KEY LABEL DELAY_US SECONDS
  local key="$1" label="$2" delay="$3" seconds="$4" delays="" left arrived
  if [ "$delay" -gt 0 ]; then
    latency_drive_unmount "$mount"
    delays="$(awk -v n="$files" '/^# delay_us/ {
        for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
        split("lookup_missing create open write flush fsync setattr rename unlink", kinds, " ")
        total = 0; detail = ""
        for (k = 1; k <= 9; ++k) if (v[kinds[k]] > 0) {
          total += v[kinds[k]]; detail = detail sprintf(" %s %.1f", kinds[k], v[kinds[k]] / n) }
        printf "%.1f delays/file:%s; slept %.1f s of %.1f s charged", total / n, detail,
               v["slept_us"] / 1e6, v["charged_us"] / 1e6 }' "$counters")"
  fi
  left="$(find "$src" -maxdepth 1 -type f | wc -l)"
  arrived="$(find "$backing/out" -maxdepth 1 -type f | wc -l)"
  if [ "$left" -ne 0 ] || [ "$arrived" -ne "$files" ]; then
    echo "latency: $label left $left files and delivered $arrived of $files" >&2
    exit 1
  fi
  rate[$key]="$(echo "$files / $seconds" | bc -l)"
  printf '  %-5s %-24s %7.2f s %6.0f files/s  %s\n' "$([ "$delay" -gt 0 ] &&
    echo "$((delay / 1000)) ms" || echo ram)" "$label" "$seconds" "${rate[$key]}" "$delays"
}

run_mover() {  # run_mover DELAY_US THREADS
  prepare "$1"
  local t0 t1
  t0="$(now)"
  (cd "$bin" && wine ./bench_mover.exe "$(win "$src")" "$target" "$2" >/dev/null)
  t1="$(now)"
  finish "mover $1 $2" "bare mover, $2 thread$([ "$2" -eq 1 ] || echo s)" "$1" "$(echo "$t1 - $t0" | bc)"
}

run_carry() {  # run_carry DELAY_US WORKERS
  prepare "$1"
  local t0 t1
  t0="$(now)"
  (cd "$bin" && wine ./carry.exe --move --quiet --workers "$2" "$(win "$src")" "$target" \
     >"$work/carry.txt" 2>&1) || { cat "$work/carry.txt" >&2; exit 1; }
  t1="$(now)"
  finish "carry $1 $2" "carry --workers $2" "$1" "$(echo "$t1 - $t0" | bc)"
}

# The watch runs until the incoming directory is empty, then is stopped by its stop file.
run_watch() {  # run_watch DELAY_US WORKERS
  prepare "$1"
  local t0 t1 pid
  rm -f "$work/stop"
  t0="$(now)"
  (cd "$bin" && exec wine ./carry.exe watch --move --quiet --workers "$2" --settle 0 \
     --interval 0.1 --failed none --stop-file "$(win "$work/stop")" "$(win "$src")" \
     "$target" >"$work/watch.txt" 2>&1) &
  pid=$!
  local limit=$((SECONDS + 600))
  while [ -n "$(find "$src" -maxdepth 1 -type f -print -quit)" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/watch.txt" >&2; exit 1; }
    if [ $SECONDS -gt $limit ]; then
      touch "$work/stop"; wait "$pid" || true
      echo "latency: carry watch left files after 600 s" >&2; cat "$work/watch.txt" >&2; exit 1
    fi
    sleep 0.01
  done
  t1="$(now)"
  touch "$work/stop"
  wait "$pid" || { cat "$work/watch.txt" >&2; exit 1; }
  finish "watch $1 $2" "carry watch --workers $2" "$1" "$(echo "$t1 - $t0" | bc)"
}

ratio() {  # ratio LABEL KEY_A KEY_B [GOAL]
  [ -n "${rate[$2]:-}" ] && [ -n "${rate[$3]:-}" ] || return 0
  local r goal=""
  r="$(echo "${rate[$2]} / ${rate[$3]}" | bc -l)"
  if [ -n "${4:-}" ]; then
    goal="  (goal >= $4)"
    [ "$(echo "$r >= $4" | bc)" -eq 1 ] || goal="$goal  MISSED"
  fi
  printf '  %-50s %5.2f%s\n' "$1" "$r" "$goal"
}

echo "moving $files files of 16 KiB, one run each"
if [ -n "$drive" ]; then
  for delay in 1000 3000; do
    for n in 1 4 8 16; do run_mover $delay $n; done
    for n in 1 4 8 16; do run_carry $delay $n; done
    for n in 1 4 8 16; do run_watch $delay $n; done
  done
fi
for n in 1 4; do run_carry 0 $n; done

echo "ratios of files/s"
for delay in 1000 3000; do
  ms=$((delay / 1000))
  ratio "$ms ms: carry --workers 16 / --workers 1" "carry $delay 16" "carry $delay 1" 8
  ratio "$ms ms: carry --workers 16 / bare mover, 16" "carry $delay 16" "mover $delay 16" 0.9
  ratio "$ms ms: carry watch --workers 16 / --workers 1" "watch $delay 16" "watch $delay 1" 8
  ratio "$ms ms: carry watch --workers 16 / bare mover, 16" "watch $delay 16" "mover $delay 16" 0.9
  ratio "$ms ms: bare mover, 16 / bare mover, 1" "mover $delay 16" "mover $delay 1"
  ratio "$ms ms: carry --workers 1 / bare mover, 1" "carry $delay 1" "mover $delay 1"
done
ratio "ram: carry --workers 4 / --workers 1" "carry 0 4" "carry 0 1" 1.5
