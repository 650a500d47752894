#!/usr/bin/env bash
# Files per second of carry and carry watch with 1, 2, 4 and 8 workers, moving files of
# 16 KiB on a RAM disk (/dev/shm): bench-workers.sh [FILES] (default 1000). Each count is
# measured twice, in turns, and the better run kept; the ratio to one worker follows. Then
# 4 workers on lower-case names against upper-case ones: each worker's transfer opens its
# source by the listed name, so both should cost the same.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CARRY_BUILD_DIR:-$here/build}"
files="${1:-1000}"
TARGETS=carry bash "$here/scripts/build.sh" "$build"
# shellcheck source=bench_prefix.sh
source "$here/scripts/bench_prefix.sh"
bench_wine_prefix "$build"
[ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] || { echo "bench-workers: no RAM disk at /dev/shm" >&2; exit 1; }
ram="$(mktemp -d /dev/shm/carry-workers.XXXXXX)"
watch_pid=
cleanup() {
  if [ -n "$watch_pid" ]; then touch "$ram/routes.ini.stop"; wait "$watch_pid" 2>/dev/null || true; fi
  rm -rf "$ram"
  wineserver -k || true
}
trap cleanup EXIT
win() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
carry=("wine" "$build/bin/carry.exe")

# make_files DIR [STEM]: $files files of 16 KiB named STEM-N.dat (default: lower-case
# names, as most writers give them).
make_files() {
  rm -rf "$1"; mkdir -p "$1"
  head -c 16384 /dev/urandom >"$ram/one"
  for ((n = 1; n <= files; n++)); do cp "$ram/one" "$1/${2:-file}-$n.dat"; done
}
now() { date +%s.%N; }

# drain WORKERS [STEM]: seconds of one carry --move, as its summary tells them (the start
# of the program under Wine left out).
drain() {
  make_files "$ram/in" "${2:-}"; rm -rf "$ram/out"; mkdir -p "$ram/out"
  local summary
  summary="$("${carry[@]}" --move --quiet --workers "$1" "$(win "$ram/in")" "$(win "$ram/out")" 2>/dev/null)"
  [ "$(ls "$ram/out" | wc -l)" -eq "$files" ] || { echo "bench-workers: carry did not move every file" >&2; exit 1; }
  printf '%s\n' "$summary" | sed -n 's/.* bytes in \([0-9.]*\) s .*/\1/p'
}

# watch WORKERS: seconds from the moment the incoming directory appears, whole, with its
# files, until the watch has moved the last of them (the watch is started first and
# waits for the directory).
watch() {
  rm -rf "$ram/in" "$ram/out" "$ram/log.txt"; mkdir -p "$ram/out"
  make_files "$ram/staged"
  printf '[r]\nincoming = %s\ndestination = %s\nmove = yes\nsettle = 0\nworkers = %s\n' \
    "$(win "$ram/in")" "$(win "$ram/out")" "$1" >"$ram/routes.ini"
  "${carry[@]}" watch --routes "$(win "$ram/routes.ini")" --interval 0.1 --quiet \
    --log "$(win "$ram/log.txt")" >/dev/null 2>&1 &
  watch_pid=$!
  until grep -q " missing route=r incoming=" "$ram/log.txt" 2>/dev/null; do sleep 0.05; done
  local start end
  start="$(now)"
  mv "$ram/staged" "$ram/in"
  until [ "$(grep -c " moved route=r " "$ram/log.txt")" -ge "$files" ]; do sleep 0.01; done
  end="$(now)"
  touch "$ram/routes.ini.stop"; wait "$watch_pid" || true; watch_pid=
  echo "$end - $start" | bc -l
}

echo "== workers: $files files of 16 KiB moved on a RAM disk, files/s (best of 2)"
printf '%-12s %8s %8s %8s %8s\n' "" 1 2 4 8
for what in drain watch; do
  declare -A best=()
  for round in 1 2; do
    for w in 1 2 4 8; do
      s="$($what "$w")"
      if [ -z "${best[$w]:-}" ] || (( $(echo "$s < ${best[$w]}" | bc -l) )); then best[$w]="$s"; fi
    done
  done
  label="carry"; [ "$what" = watch ] && label="carry watch"
  printf '%-12s' "$label"
  for w in 1 2 4 8; do printf ' %8.0f' "$(echo "$files / ${best[$w]}" | bc -l)"; done
  printf '\n%-12s' "  ratio"
  for w in 1 2 4 8; do printf ' %8.2f' "$(echo "${best[1]} / ${best[$w]}" | bc -l)"; done
  printf '\n'
  unset best
done
echo "goal: 4 workers at least 1.5 times 1 worker"
lower=""; upper=""
for round in 1 2; do
  s="$(drain 4 file)"; if [ -z "$lower" ] || (( $(echo "$s < $lower" | bc -l) )); then lower="$s"; fi
  s="$(drain 4 FILE)"; if [ -z "$upper" ] || (( $(echo "$s < $upper" | bc -l) )); then upper="$s"; fi
done
printf 'carry --workers 4, lower-case names / upper-case names (time): %.2f (%.2f s against %.2f s)\n' \
  "$(echo "$lower / $upper" | bc -l)" "$lower" "$upper"
