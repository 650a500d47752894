#!/usr/bin/env bash
# Builds carrylib and runs the benchmarks under Wine: bench.sh [NAME...] (default: all).
# Each benchmark prints its own table; none of them is part of the tests.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CARRY_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$build"
export WINEPREFIX="$build/bench-wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win32
if [ ! -d "$WINEPREFIX" ]; then
  wine cmd /c exit >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for exe in "$build"/bin/bench_*.exe; do names+=("$(basename "$exe" .exe | sed 's/^bench_//')"); done
fi
status=0
for name in "${names[@]}"; do
  echo "== $name"
  (cd "$build/bin" && wine "./bench_$name.exe") || status=$?
done
wineserver -k || true
exit $status
