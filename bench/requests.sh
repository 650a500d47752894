#!/usr/bin/env bash
# The requests per file of one move onto a share: FILES files (default 200) of 16 KiB moved
# from a RAM disk onto the latency drive (bench/latency_drive, mapped as drive X:, 1 ms per
# request), then from one directory of the drive to another, by one worker, counted twice: by the drive (each kind it charges, and the
# listings, free-space queries, directory creations and removals and releases it answers
# without a charge) and at the system-call seam of the program that moves (bench_requests).
# The movers: the bare careful mover (bench_requests careful, the calls of bench_mover),
# the library (bench_requests library: GetFirstFile + CopyFileExt, a move) and
# `carry --move --workers 1`. Each run mounts the drive afresh.
#   requests.sh CARRY_EXE [WORK_DIR [FILES]]   (run by scripts/bench.sh with WINEPREFIX set;
#                                              needs root and /dev/fuse; the files live on
#                                              a RAM disk and the drive, WORK_DIR is unused)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "$(dirname "$1")" && pwd)"
build="$(dirname "$bin")"
files="${3:-200}"
# shellcheck source=../scripts/latency_drive.sh
source "$here/scripts/latency_drive.sh"

latency_drive_can_mount || exit 0
drive="$(latency_drive_build "$build/latency_drive")"
work="$(mktemp -d /dev/shm/carry-requests.XXXXXX)"
mount="$work/mount"
drive_link="$WINEPREFIX/dosdevices/x:"
cleanup() {
  latency_drive_unmount "$mount"
  rm -f "$drive_link"
  latency_drive_mounted "$mount" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
ln -sfn "$mount" "$drive_link"
win() { local p="${1//\//\\}"; echo "Z:$p"; }

src="$work/source"
backing="$work/backing"
counters="$work/counters.tsv"
# run WHERE LABEL COMMAND...: WHERE is ram (the incoming directory on the RAM disk) or drive
# (on the drive too, X:\in); @IN@ in the command stands for the incoming directory.
run() {
  local where="$1" label="$2"
  shift 2
  latency_drive_unmount "$mount"
  rm -rf "$src" "$backing"
  mkdir -p "$src" "$backing/out"
  local incoming="$src" in_win
  in_win="$(win "$src")"
  if [ "$where" = drive ]; then incoming="$backing/in"; in_win='X:\in'; mkdir -p "$incoming"; fi
  (cd "$incoming" && head -c $((16384 * files)) /dev/urandom |
     split -b 16384 -a 6 -d --additional-suffix=.dat - f)
  rm -f "$counters"
  latency_drive_mount "$drive" "$backing" "$mount" 1000 "$counters"
  local seam args=()
  for a in "$@"; do args+=("${a//@IN@/$in_win}"); done
  seam="$(cd "$bin" && "${args[@]}")" || { echo "requests: $label failed: $seam" >&2; exit 1; }
  latency_drive_unmount "$mount"
  local left arrived
  left="$(find "$incoming" -maxdepth 1 -type f | wc -l)"
  arrived="$(find "$backing/out" -maxdepth 1 -type f | wc -l)"
  if [ "$left" -ne 0 ] || [ "$arrived" -ne "$files" ]; then
    echo "requests: $label left $left files and delivered $arrived of $files" >&2
    exit 1
  fi
  echo "$label"
  awk -v n="$files" '/^# delay_us/ {
      for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)
      split("lookup_missing create open write flush fsync setattr rename unlink", kinds, " ")
      total = 0; detail = ""
      for (k = 1; k <= 9; ++k) {
        total += v[kinds[k]]; detail = detail sprintf(" %s %.2f", kinds[k], v[kinds[k]] / n) }
      printf "  drive, charged per file: %.2f:%s\n", total / n, detail
      split("listing statfs mkdir rmdir release", free, " ")
      detail = ""
      for (k = 1; k <= 5; ++k) detail = detail sprintf(" %s %.2f", free[k], v[free[k]] / n)
      printf "  drive, answered free per file:%s\n", detail }' "$counters"
  [ -z "$seam" ] || echo "  seam, calls per file: ${seam#*:}"
}

for where in ram drive; do
  if [ "$where" = ram ]; then from="from a RAM disk"; else from="within the drive (X:\\in to X:\\out)"; fi
  echo "requests per file, $files files of 16 KiB moved $from on the 1 ms latency drive by one worker"
  run $where "bare careful mover" wine ./bench_requests.exe @IN@ 'X:\out' careful
  run $where "library: GetFirstFile + CopyFileExt (move)" wine ./bench_requests.exe @IN@ 'X:\out' library
  run $where "carry --move --workers 1" sh -c \
    'wine ./carry.exe --move --quiet --workers 1 "$0" "X:\out" >/dev/null' @IN@
done
