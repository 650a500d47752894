#!/usr/bin/env bash
# A Linux process changes a file in the incoming directory while a host moves it. Under
# Wine such a writer takes no part in the sharing rules: the file changes under the handle
# that the move holds with no sharing. Whatever the writer does and whenever it does it,
# the move must never delete a source whose bytes the copy does not hold: it fails and
# keeps the source, so that a later move, once the writer is done, delivers the file as
# the writer left it.
#   append   appends eight blocks while the copy runs;
#   rewrite  rewrites every byte in place while the copy runs, and puts the old last-write
#            time back (as touch -d, cp -p or SetFileTime do): size and date stay;
#   late     (staging only) does the same once the staged copy is complete, while it is
#            written out and moved into place, before the source is deleted.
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
fail() { echo "FAIL: $*" >&2; ls -lR "$dir/in" "$dir/out" "$dir/stage" >&2 || true; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p\\"; }

size=$((64 * 1024 * 1024))
head -c $size /dev/urandom >"$dir/head.dat"
head -c $((8 * 256 * 1024)) /dev/urandom >"$dir/tail.dat"
cat "$dir/head.dat" "$dir/tail.dat" >"$dir/appended.dat"
head -c $size /dev/urandom >"$dir/rewritten.dat"

# Files under a directory, by path relative to it, one a line.
files() { (cd "$1" && find . -type f | sort); }

# Waits until the move has begun writing (a file stands under out/ or stage/) or, for
# `late`, until the staged copy (under its temporary name in stage/) is complete.
wait_for_copy() {
  local when="$1" start=$SECONDS
  while :; do
    if [ "$when" = late ]; then
      [ -n "$(find "$dir/stage" -type f -size +$((size - 1))c 2>/dev/null | head -1)" ] && return
    else
      [ -n "$(find "$dir/out" "$dir/stage" -type f 2>/dev/null | head -1)" ] && return
    fi
    [ $((SECONDS - start)) -lt 60 ] || fail "$1: the move did not start"
  done
}

# Changes in/big.dat as `kind` says; never creates it (a deleted file stays deleted).
# Creates $dir/wrote once it has changed the file: a move that was over before the writer
# came is no case to judge.
change() {
  local kind="$1" f="$dir/in/big.dat"
  if [ "$kind" = append ]; then
    [ -e "$f" ] || return 0
    exec 3>>"$f" || return 0
    touch "$dir/wrote"
    for i in 0 1 2 3 4 5 6 7; do
      dd if="$dir/tail.dat" bs=262144 skip=$i count=1 status=none >&3
      sleep 0.005
    done
    exec 3>&-
  else
    dd if="$dir/rewritten.dat" of="$f" bs=1M conv=notrunc,nocreat status=none 2>/dev/null ||
      return 0
    touch "$dir/wrote"
    touch -r "$dir/ref" "$f" 2>/dev/null || true
  fi
}

run() {  # run TRANSFER STAGE KIND
  local transfer="$1" stage="$2" kind="$3" flags=() expect
  local what="$transfer${stage:+, staging}, $kind"
  [ "$transfer" = CopyFileExt2 ] && flags+=(--ext2)
  rm -rf "$dir/in" "$dir/out" "$dir/stage"
  mkdir "$dir/in" "$dir/out" "$dir/stage"
  [ -n "$stage" ] && flags+=(--stage "$(win "$dir/stage")")
  rm -f "$dir/wrote"
  cp "$dir/head.dat" "$dir/in/big.dat"
  touch -r "$dir/in/big.dat" "$dir/ref"
  if [ "$kind" = append ]; then expect="$dir/appended.dat"; else expect="$dir/rewritten.dat"; fi
  "$loader" "$host" "${flags[@]}" "$(win "$dir/in")" "$(win "$dir/out")" >/dev/null 2>&1 &
  local hostpid=$!
  wait_for_copy "$( [ "$kind" = late ] && echo late || echo early )"
  change "$kind" &
  writer=$!
  wait "$writer" || true
  writer=
  wait "$hostpid" || fail "$what: the host failed"
  if [ ! -e "$dir/wrote" ]; then
    echo "$what: the move was over before the writer came; not judged"
    unjudged=$((unjudged + 1))
    return
  fi
  rm -f "$dir/wrote"
  # A source that went must have gone with the writer's bytes in its copy.
  if [ ! -e "$dir/in/big.dat" ] && ! cmp -s "$expect" "$dir/out/BIG.DAT"; then
    fail "$what: the source was deleted and the copy lacks the writer's bytes"
  fi
  # The writer is done: the next drain moves the file as it now stands.
  "$loader" "$host" "${flags[@]}" "$(win "$dir/in")" "$(win "$dir/out")" >/dev/null 2>&1 ||
    fail "$what: the second host failed"
  [ -e "$dir/out/BIG.DAT" ] || fail "$what: the file was not delivered"
  cmp -s "$expect" "$dir/out/BIG.DAT" ||
    fail "$what: delivered other bytes than the writer left ($(stat -c %s "$dir/out/BIG.DAT") bytes)"
  # The library's own folder, where a move's source is renamed before it is deleted, may
  # stay; nothing else may, nor anything in it.
  [ -z "$(ls -A "$dir/in" | grep -vx '.carrylib-tmp')" ] && [ -z "$(files "$dir/in")" ] ||
    fail "$what: the source was not moved"
  [ "$(files "$dir/out")" = "./BIG.DAT" ] || fail "$what: more than the file in the destination"
  [ -z "$(files "$dir/stage")" ] || fail "$what: a staged copy was left"
  echo "$what: the move kept a source that changed, then moved it as the writer left it"
}

unjudged=0
for transfer in CopyFileExt CopyFileExt2; do
  for kind in append rewrite; do
    run "$transfer" "" "$kind"
    run "$transfer" staged "$kind"
  done
  run "$transfer" staged late
done
# A run whose writer came too late proves nothing; most must be judged.
[ $unjudged -le 2 ] || fail "$unjudged runs were over before their writer came"
