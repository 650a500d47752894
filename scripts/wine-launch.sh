#!/usr/bin/env bash
# wine-launch.sh LOADER PROGRAM [ARGUMENT...]: runs PROGRAM under the Wine loader LOADER
# and ends with its exit code and its output. Under Wine's 64-bit loader a program now and
# then ends with code 1 a few milliseconds after it was started, before any of its own
# code ran and printing nothing; such a start is made again, at most twice. A program that
# printed anything, ended well or ran for a second is never started again.
set -u
loader="$1"
shift
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  started=$(date +%s%N)
  "$loader" "$@" 2> >(tee "$err" >&2) | tee "$out"
  status=${PIPESTATUS[0]}
  wait  # the copy of the error output
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$elapsed" -ge 1000 ] ||
     [ "$attempt" -eq 3 ]; then
    exit "$status"
  fi
  echo "wine-launch: $1 ended with code $status after $elapsed ms, printing nothing; started again" >&2
done
