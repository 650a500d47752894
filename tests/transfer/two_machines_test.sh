#!/usr/bin/env bash
# Two hosts as two machines: each in a Wine prefix of its own, made afresh, so that each has
# a wineserver of its own (process ids given out from the same small numbers, and no
# sharing rule, lock or deletion mark of one seen by the other, as on a file server that
# does not enforce them). Each moves large files from an incoming directory of its own into
# one destination; the second begins once the first is copying, so that its first sweep of
# the destination's temporary folder meets the first host's live copy. With CopyFileExt,
# then with CopyFileExt2: every file is delivered once, whole and dated, no transfer fails,
# no source is lost or left, and nothing stands under a temporary name, also after a
# second, quiet drain by each host.
# two_machines_test.sh LOADER DRAIN_HOST, where LOADER is the Wine loader of DRAIN_HOST's
# architecture. About 30 s, most of it making the two prefixes.
set -euo pipefail
loader="$1"
host="$2"
dir="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for m in a b; do WINEPREFIX="$dir/prefix-$m" wineserver -k 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  ls -laR "$dir/in-a" "$dir/in-b" "$dir/out" >&2 || true
  for m in a b; do sed "s/^/host $m: /" "$dir/host-$m.txt" >&2 2>/dev/null || true; done
  exit 1
}
win() { local p="${1//\//\\}"; echo "Z:$p\\"; }
winfile() { local p="${1//\//\\}"; echo "Z:$p"; }
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='

# The two machines, made at once; each server ends with its last program.
start=$SECONDS
for m in a b; do
  (WINEPREFIX="$dir/prefix-$m" "$loader" cmd /c exit >/dev/null 2>&1 || true
   WINEPREFIX="$dir/prefix-$m" wineserver -w) &
done
wait
echo "two prefixes made in $((SECONDS - start)) s"

files=4
size=$((64 * 1024 * 1024))
# Runs host $2 on its incoming directory with the extra options $3..., in the background,
# until the file $1 exists; its output goes to host-$2.txt. Under Wine a program now and
# then ends before its own code runs: one that ends so, without a word, is started again.
start_until() {
  local marker="$1" m="$2"; shift 2
  local attempt
  for attempt in 1 2 3; do
    WINEPREFIX="$dir/prefix-$m" "$loader" "$host" "$@" "$(win "$dir/in-$m")" \
      "$(win "$dir/out")" >"$dir/host-$m.txt" 2>&1 &
    pids+=($!)
    while [ ! -e "$marker" ] && kill -0 "${pids[-1]}" 2>/dev/null; do sleep 0.01; done
    [ -e "$marker" ] && return
    wait "${pids[-1]}" || true
    unset 'pids[-1]'
    [ ! -s "$dir/host-$m.txt" ] || fail "host $m ended before it began"
  done
  fail "host $m ended before it began, three times"
}
# Host $1 drains once more with the extra options $2..., in the foreground; started again
# as above when it ends at once without a word.
drain_again() {
  local m="$1"; shift
  local attempt status
  for attempt in 1 2 3; do
    status=0
    WINEPREFIX="$dir/prefix-$m" "$loader" "$host" "$@" "$(win "$dir/in-$m")" \
      "$(win "$dir/out")" >"$dir/host-$m.txt" 2>&1 || status=$?
    [ $status -eq 0 ] && return
    [ ! -s "$dir/host-$m.txt" ] || fail "host $m's quiet drain ended with code $status"
  done
  fail "host $m's quiet drain ended with code $status, three times"
}

for transfer in CopyFileExt CopyFileExt2; do
  extra=()
  [ $transfer = CopyFileExt ] || extra=(--ext2)
  rm -rf "$dir/in-a" "$dir/in-b" "$dir/out" "$dir/sent" "$dir/ready" "$dir/go" "$dir/go.wait"
  mkdir -p "$dir/in-a" "$dir/in-b" "$dir/out" "$dir/sent"
  for m in a b; do
    for ((n = 1; n <= files; n++)); do
      name="${m^^}BIG$n.BIN"
      head -c $((size + 4097 * n)) /dev/urandom >"$dir/sent/$name"
      touch -d "2024-07-0$n 10:11:$(printf %02d $((n * 2)))" "$dir/sent/$name"
      cp -p "$dir/sent/$name" "$dir/in-$m/"
    done
  done
  # The second host waits, started, until the first has begun its first transfer: its own
  # first transfer then sweeps the destination's temporary folder while the first host's
  # copy is being written there.
  start_until "$dir/go.wait" b "${extra[@]}" --go "$(winfile "$dir/go")"
  start_until "$dir/ready" a "${extra[@]}" --ready "$(winfile "$dir/ready")"
  touch "$dir/go"
  for p in "${pids[@]}"; do wait "$p" || fail "$transfer: a host ended with code $?"; done
  pids=()
  for m in a b; do
    ! grep -a "^failed" "$dir/host-$m.txt" || fail "$transfer: host $m reported failed transfers"
  done
  # Each host drains again with nothing to move; then nothing may stand in any temporary
  # folder, nor anywhere but the destination's own names.
  for m in a b; do drain_again $m "${extra[@]}"; done
  for d in in-a in-b out; do
    left="$(find "$dir/$d" -mindepth 1 -not -name .carrylib-tmp)"
    [ "$d" = out ] && left="$(find "$dir/out" -mindepth 1 -not -name .carrylib-tmp -not -name '*BIG?.BIN')"
    [ -z "$left" ] || fail "$transfer: left in $d: $left"
  done
  [ "$(find "$dir/out" -maxdepth 1 -type f | wc -l)" -eq $((2 * files)) ] ||
    fail "$transfer: not $((2 * files)) files in the destination"
  for f in "$dir/sent"/*; do
    name="$(basename "$f")"
    cmp -s "$f" "$dir/out/$name" || fail "$transfer: $name did not arrive whole"
    [ "$(stat -c %Y "$f")" = "$(stat -c %Y "$dir/out/$name")" ] ||
      fail "$transfer: $name arrived with another date"
  done
  echo "$transfer: two machines moved $((2 * files)) files of 64 MiB into one destination," \
       "each once, whole and dated, nothing left under a temporary name"
done
echo "in $((SECONDS - start)) s"
