#!/usr/bin/env bash
# carry moves files onto a share whose every request is slow, with workers: the latency
# drive (a FUSE file system that delays each request and sleeps no delay under a
# directory's lock), mapped as drive L:. Each file arrives once, whole and dated, and its
# source is gone. latency_drive_test.sh LOADER CARRY_EXE. Skips (code 77) unless L: is the
# mounted drive: scripts/test.sh mounts it when run as root on a machine with /dev/fuse.
set -euo pipefail
loader="$1"
carry="$2"
drive="${WINEPREFIX:?}/dosdevices/l:"
mount="$(readlink "$drive" 2>/dev/null || true)"
if [ -z "$mount" ] ||
   [ "$(findmnt -n -o SOURCE --mountpoint "$mount" 2>/dev/null || true)" != latency_drive ]; then
  echo "SKIP: the latency drive is not mounted as L: (scripts/test.sh mounts it when run as" \
       "root on a machine with /dev/fuse and libfuse3)"
  exit 77
fi
dir="$(mktemp -d)"
run="run-$$-$RANDOM"
# The run's directory is made and removed through the mount, never behind it.
trap 'rm -rf "$dir" "${mount:?}/$run"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- console"; cat "$dir/console.txt"; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p"; }

# 40 files as a Linux writer leaves them: lower-case names, one of a byte, one of several
# blocks, each dated at an even second (the date travels as a DOS date-time).
mkdir "$dir/in" "$dir/sent" "$mount/$run"
for ((n = 1; n <= 40; n++)); do
  case $n in
    1) size=1 ;;
    2) size=200000 ;;
    *) size=$((n * 1000)) ;;
  esac
  head -c "$size" /dev/urandom >"$dir/sent/f$n.dat"
  touch -d "2024-05-06 07:08:$(printf %02d $((n % 30 * 2)))" "$dir/sent/f$n.dat"
  cp -p "$dir/sent/f$n.dat" "$dir/in/"
done

status=0
"$loader" "$carry" --move --workers 4 "$(win "$dir/in")" "L:\\$run" >"$dir/console.txt" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || fail "exit code $status, not 0"
grep -q "^moved 40 files" "$dir/console.txt" || fail "the summary does not say 40 files moved"
[ "$(grep -c "^moved " "$dir/console.txt")" -eq 41 ] || fail "not one line per file moved"
[ -z "$(find "$dir/in" -type f)" ] || fail "sources are left: $(ls "$dir/in")"
[ "$(find "$mount/$run" -type f | wc -l)" -eq 40 ] || fail "not 40 files on the drive"
for f in "$dir/sent"/*; do
  name="$(basename "$f")"
  cmp -s "$f" "$mount/$run/${name^^}" || fail "$name did not arrive whole"
  [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$mount/$run/${name^^}")" ] ||
    fail "$name arrived with another date"
done
echo "carry --workers 4 moved 40 files onto the latency drive, each once, whole and dated"
