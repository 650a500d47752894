# Sourced by the benchmark scripts. bench_wine_prefix BUILD_DIR: exports the settings of
# the Wine prefix that the benchmarks run in (BUILD_DIR/bench-wineprefix, 32-bit, quiet),
# makes it on first use and starts its server, kept running between programs.
bench_wine_prefix() {
  export WINEPREFIX="$1/bench-wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEARCH=win32
  if [ ! -d "$WINEPREFIX" ]; then
    wine cmd /c exit >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
}
