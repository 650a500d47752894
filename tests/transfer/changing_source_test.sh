#!/usr/bin/env bash
# A Linux process appends to a file in the incoming directory while a host moves it.
# Under Wine such a writer takes no part in the sharing rules: the file grows under the
# handle that the move holds with no sharing. The move must fail and keep the source, so
# that a later move, once the writer is done, delivers the whole file; a move that
# deleted the source would have lost what was appended.
# changing_source_test.sh LOADER DRAIN_HOST, where LOADER is the Wine loader of
# DRAIN_HOST's architecture.
set -euo pipefail
loader="$1"
host="$2"
dir="$(mktemp -d)"
writer=
cleanup() {
  if [ -n "$writer" ]; then kill "$writer" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; ls -l "$dir/in" "$dir/out" >&2 || true; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p\\"; }

# What the writer has written when the move starts, and what it appends meanwhile: eight
# blocks of 256 KiB, a few milliseconds apart, through one open descriptor.
head -c $((64 * 1024 * 1024)) /dev/urandom >"$dir/head.dat"
head -c $((8 * 256 * 1024)) /dev/urandom >"$dir/tail.dat"
cat "$dir/head.dat" "$dir/tail.dat" >"$dir/whole.dat"

for transfer in CopyFileExt CopyFileExt2; do
  flags=()
  [ "$transfer" = CopyFileExt2 ] && flags=(--ext2)
  rm -rf "$dir/in" "$dir/out"
  mkdir "$dir/in" "$dir/out"
  cp "$dir/head.dat" "$dir/in/big.dat"
  "$loader" "$host" "${flags[@]}" "$(win "$dir/in")" "$(win "$dir/out")" >/dev/null 2>&1 &
  hostpid=$!
  # The target appears when the copy starts; the writer appends from then on.
  start=$SECONDS
  until [ -e "$dir/out/BIG.DAT" ]; do
    [ $((SECONDS - start)) -lt 30 ] || fail "$transfer: the move did not start"
  done
  (
    for i in 0 1 2 3 4 5 6 7; do
      dd if="$dir/tail.dat" bs=262144 skip=$i count=1 status=none
      sleep 0.005
    done
  ) >>"$dir/in/big.dat" &
  writer=$!
  wait "$writer"
  writer=
  wait "$hostpid" || fail "$transfer: the host failed"
  # The writer is done: the next drain moves the file as it now stands.
  "$loader" "$host" "${flags[@]}" "$(win "$dir/in")" "$(win "$dir/out")" >/dev/null 2>&1 ||
    fail "$transfer: the second host failed"
  [ -e "$dir/out/BIG.DAT" ] || fail "$transfer: the file was not delivered"
  cmp -s "$dir/whole.dat" "$dir/out/BIG.DAT" ||
    fail "$transfer: delivered $(stat -c %s "$dir/out/BIG.DAT") of $(stat -c %s "$dir/whole.dat") bytes"
  [ -z "$(ls -A "$dir/in")" ] || fail "$transfer: the source was not moved"
  [ "$(ls -A "$dir/out")" = BIG.DAT ] || fail "$transfer: more than the file in the destination"
  echo "$transfer: a source appended to during its move was kept, then moved whole"
done
