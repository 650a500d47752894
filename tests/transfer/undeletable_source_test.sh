#!/usr/bin/env bash
# A move out of an incoming directory that the host's user may not write: the file can be
# read and marked for deletion (only its own mode is checked), but the directory refuses
# the removal. CopyFileExt2 must answer 0 with "Ошибка удаления исходного файла <path>" and
# leave no copy, so that the file is transferred once or not at all; CopyFileExt answers 1
# (a failed deletion is ignored), keeps its copy, and a later drain delivers nothing more.
# An ordinary user is needed (root may remove files from any directory): skipped as root.
# undeletable_source_test.sh LOADER DRAIN_HOST
set -euo pipefail
loader="$1"
host="$2"
[ "$(id -u)" -ne 0 ] || { echo "skipped: run as root, which may remove any file"; exit 77; }
dir="$(mktemp -d)"
cleanup() { chmod -R u+w "$dir" 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; ls -lR "$dir" >&2 || true; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p\\"; }
files() { (cd "$1" && find . -type f | sort); }

head -c 300000 /dev/urandom >"$dir/data"
for transfer in CopyFileExt CopyFileExt2; do
  flags=()
  [ "$transfer" = CopyFileExt2 ] && flags=(--ext2)
  chmod -R u+w "$dir" 2>/dev/null || true
  rm -rf "$dir/in" "$dir/out"
  mkdir "$dir/in" "$dir/out"
  cp "$dir/data" "$dir/in/big.dat"
  chmod a-w "$dir/in"
  out="$("$loader" "$host" "${flags[@]}" "$(win "$dir/in")" "$(win "$dir/out")" 2>/dev/null |
         iconv -f cp1251 -t utf-8 | tr -d "\r")"
  [ -e "$dir/in/big.dat" ] || fail "$transfer: the directory let the file go"
  cmp -s "$dir/data" "$dir/in/big.dat" || fail "$transfer: the source changed"
  if [ "$transfer" = CopyFileExt2 ]; then
    echo "$out" | grep -q "^failed BIG.DAT: Ошибка удаления исходного файла Z:.*BIG.DAT$" ||
      fail "$transfer: no deletion failure reported (host said: $out)"
    [ -z "$(files "$dir/out")" ] || fail "$transfer: a copy was left: $(files "$dir/out")"
  else
    [ -z "$out" ] || fail "$transfer: a failure was reported: $out"
    [ "$(files "$dir/out")" = "./BIG.DAT" ] || fail "$transfer: not one copy: $(files "$dir/out")"
    cmp -s "$dir/data" "$dir/out/BIG.DAT" || fail "$transfer: the copy differs"
    # Run again: the file is delivered already; nothing more is written.
    "$loader" "$host" "$(win "$dir/in")" "$(win "$dir/out")" >/dev/null 2>&1 ||
      fail "$transfer: the second host failed"
    [ "$(files "$dir/out")" = "./BIG.DAT" ] || fail "$transfer: delivered again: $(files "$dir/out")"
  fi
  echo "$transfer: a source its directory would not let go was reported and not delivered twice"
done
