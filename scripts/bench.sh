#!/usr/bin/env bash
# Builds carrylib and runs the benchmarks under Wine: bench.sh [NAME...] (default: all;
# bench/NAME.sh for the scripts of carry watch, bench_NAME.exe for the others).
# Each benchmark prints its own table; none of them is part of the tests. `latency`
# (bench/latency.sh) moves files onto a drive that adds a delay to each request, with the
# bare mover (bench_mover) and carry; mounting that drive needs root. `requests`
# (bench/requests.sh) counts the requests per file of one move on that drive; `dubl`
# (bench/dubl.sh) what a taken name costs against what the duplicates folder holds.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CARRY_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$build"
# shellcheck source=bench_prefix.sh
source "$here/scripts/bench_prefix.sh"
bench_wine_prefix "$build"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/bin/bench_*.exe; do names+=("$(basename "$exe" .exe | sed 's/^bench_//')"); done
  names+=(latency watch_latency watch_backlog dubl claims)
fi
# The transfers are measured on a RAM disk, where writing a file out to the disk costs
# nothing, so that the library meets the bare loops on equal terms; the drain is measured
# on a disk as well, where the flush of every copy shows, and so is the drain at scale.
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }
ram=""
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  ram="$(mktemp -d /dev/shm/carry-bench.XXXXXX)"
  trap 'rm -rf "$ram"' EXIT
else
  echo "bench: no RAM disk at /dev/shm; the transfers are measured in the temporary directory" >&2
fi
disk="$build/bench-disk"
mkdir -p "$disk"
if [ "$(stat -f -c %T "$disk" 2>/dev/null)" = tmpfs ]; then
  echo "bench: $disk is on a RAM disk; the durable drain measures no disk" >&2
fi
ram_dir="${ram:+$(windows_dir "$ram")}"
status=0
for name in "${names[@]}"; do
  [ "$name" = mover ] && continue  # run by latency, on the drive it mounts
  echo "== $name"
  case "$name" in
    latency) bash "$here/bench/latency.sh" "$build" || status=$?; continue ;;
    copy) args=("$ram_dir") ;;
    drain) args=("$ram_dir" 10000 100 "$(windows_dir "$disk")") ;;
    scale) args=("$(windows_dir "$disk")") ;;
    *) args=() ;;
  esac
  # carry watch is measured by scripts that drive carry.exe on the disk: the time from a
  # file's arrival to its delivery, and a backlog under a disk kept busy with flushes.
  if [ -f "$here/bench/$name.sh" ]; then
    bash "$here/bench/$name.sh" "$build/bin/carry.exe" "$disk/$name" || status=$?
    continue
  fi
  (cd "$build/bin" && wine "./bench_$name.exe" "${args[@]}") || status=$?
done
wineserver -k || true
exit $status
