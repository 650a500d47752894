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
carry_pid=
# On any way out: the watch is stopped and the persistent wineserver ends.
finish() {
  if [ -n "$carry_pid" ]; then kill "$carry_pid" 2>/dev/null || true; fi
  wineserver -k || true
}
trap finish EXIT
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

echo "== carry watch: two routes from a routes file, polled every half second until stopped"
w="$demo/watch"
mkdir -p "$w/in1" "$w/out1" "$w/in2" "$w/out2" "$w/archive"
cat >"$w/routes.ini" <<EOF_ROUTES
; each section is a route, drained by a library instance of its own
[reports]
incoming    = $(win "$w/in1")
destination = $(win "$w/out1")
masks       = *.dat, *.txt
move        = yes

[scans]
incoming    = $(win "$w/in2")
destination = $(win "$w/out2")
second      = $(win "$w/archive")
move        = yes
attempts    = 2
EOF_ROUTES
cat "$w/routes.ini"
echo "the destination's own file" >"$w/out2/taken.txt"
wine "$build/bin/carry.exe" watch --routes "$(win "$w")routes.ini" --interval 0.5 \
  --log "$(win "$w")watch.log" --status "$(win "$w")carry.prom" &
carry_pid=$!
sleep 1
echo "-- dropping files while it runs (out2 already holds a taken.txt; 报告.txt has no ANSI name)"
head -c 300000 /dev/urandom >"$w/in1/monthly.dat"
echo "summary" >"$w/in1/summary.txt"
echo "page 1" >"$w/in2/page1.tif"
echo "a newer taken.txt" >"$w/in2/taken.txt"
echo "a name the ANSI code page cannot hold" >"$w/in1/报告.txt"
# Files are taken once a second old (settle), so that writers outside Wine are seen.
sleep 3.5
echo "-- creating the stop file"
touch "$w/routes.ini.stop"
watch_status=0
wait "$carry_pid" || watch_status=$?
carry_pid=
echo "(carry watch exited with $watch_status)"
(cd "$w" && find in1 in2 out1 out2 archive -type f | sort)
echo "-- in2/failed/TAKEN.TXT.reason.txt (the library upper-cases the names it takes):"
cat "$w/in2/failed/TAKEN.TXT.reason.txt" 2>/dev/null || true
echo "-- the status file for monitoring (Prometheus text format), as the last poll left it:"
grep -v "^#" "$w/carry.prom" 2>/dev/null || true
exit $status
