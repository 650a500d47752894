#!/usr/bin/env bash
# Runs the built tests under Wine: run-tests.sh BUILD_DIR [TREE]. TREE is the build whose
# tests run (BUILD_DIR itself by default; the 64-bit build inside it); the locale and the
# small drive are those of BUILD_DIR. WINEPREFIX must be set; WINEARCH is win32 unless set.
# JOBS limits the tests run at once (all cores by default).
set -euo pipefail
build="$1"
tree="${2:-$1}"
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH="${WINEARCH:-win32}"
if [ -d "$build/locale/ru_RU.UTF-8" ]; then
  export LOCPATH="$build/locale"
  # This shell cannot take the locale itself (the C library has not seen LOCPATH yet);
  # the programs it starts can.
  { export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8; } 2>/dev/null
fi
# Create the prefix with nothing else running, then keep one wineserver for all tests:
# a program must start before ctest, or Wine's services start inside the first test.
if [ ! -d "$WINEPREFIX" ]; then
  wine cmd /c exit >/dev/null 2>&1 || true
  wineserver -w || true  # the server that made the prefix must end before a persistent one starts
fi
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
if mountpoint -q "$build/smalldrive" 2>/dev/null; then
  ln -sfn "$build/smalldrive" "$WINEPREFIX/dosdevices/s:"
else
  rm -f "$WINEPREFIX/dosdevices/s:"
fi
if mountpoint -q "$build/latencydrive" 2>/dev/null; then
  ln -sfn "$build/latencydrive" "$WINEPREFIX/dosdevices/l:"
else
  rm -f "$WINEPREFIX/dosdevices/l:"
fi
status=0
(cd "$tree" && ctest --output-on-failure --timeout 600 -j"${JOBS:-$(nproc)}") || status=$?
wineserver -k || true
exit $status
