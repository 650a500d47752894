#!/usr/bin/env bash
# Builds carrylib and the host program carry, makes a small incoming directory with a
# few files, and lets carry move them into a destination under Wine, so that the whole
# road of a file can be watched: demo.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${CARRY_BUILD_DIR:-$here/build}}"

bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$build"

export WINEPREFIX="$build/demo-wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win32
# The Russian locale that the tests build, when there is one: code page 1251.
if [ -d "$build/locale/ru_RU.UTF-8" ]; then
  export LOCPATH="$build/locale" LANG=ru_RU.UTF-8
fi

demo="$build/demo"
rm -rf "$demo"
mkdir -p "$demo/incoming" "$demo/dest" "$demo/archive" "$demo/stage"
for i in 1 2 3 4 5; do
  head -c $((i * 40000)) /dev/urandom >"$demo/incoming/report$i.dat"
done
echo "first of its name" >"$demo/incoming/notes.txt"
echo "already waiting in the destination" >"$demo/dest/notes.txt"

# Linux paths as Wine sees them, through drive Z:.
win() { echo "Z:${1//\//\\}\\"; }

# Start Wine's services outside the demo's own run, then keep one wineserver.
if [ ! -d "$WINEPREFIX" ]; then
  echo "== creating the Wine prefix $WINEPREFIX (once, a few seconds)"
  wine cmd /c exit >/dev/null 2>&1 || true
  wineserver -w || true
fi
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

echo "== before"
(cd "$demo" && find incoming dest archive -type f | sort)
echo "== carry --move --dubl --second archive --stage stage incoming dest"
status=0
wine "$build/bin/carry.exe" --move --dubl --mask "*.dat,*.txt" \
  --second "$(win "$demo/archive")" --stage "$(win "$demo/stage")" \
  "$(win "$demo/incoming")" "$(win "$demo/dest")" || status=$?
echo "== after"
(cd "$demo" && find incoming dest archive stage -type f | sort)

echo "== a name already taken in dest, without --dubl: refused, the source stays"
echo "a newer notes file" >"$demo/incoming/notes.txt"
again=0
wine "$build/bin/carry.exe" --move "$(win "$demo/incoming")" "$(win "$demo/dest")" || again=$?
echo "(carry exited with $again: a failed file gives 1)"
(cd "$demo" && find incoming -type f | sort)
wineserver -k || true
exit $status
