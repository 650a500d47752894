#!/usr/bin/env bash
# carry at a site's scale, through carry.exe as an operator runs it, side by side with the
# bare careful mover (bench_mover, one thread: a copy under a temporary name in a folder
# of its own, dated, flushed, renamed into place without replacing, the source deleted),
# on the disk: carry_scale.sh CARRY_EXE WORK_DIR [FILES] [HELD] [SMALL]
# FILES files of 1-4 KB (default 20000), an hour old, are moved from WORK_DIR/in into
# WORK_DIR/out, which holds HELD files of its own (default 20000) or none, with names in
# lower case (as a Linux writer leaves them) and in upper case: by the mover, by
# `carry --move IN OUT` and by `carry watch --move IN OUT` with its default settings
# (stopped by its stop file once IN is empty). Then the time per file of `carry --move`
# (one worker) and of the mover into an empty destination, SMALL files (default 1000)
# against FILES.
# Prints files/s and the ratios against their goals. Needs WINEPREFIX and the Wine
# environment; bench_mover.exe lies beside CARRY_EXE.
set -euo pipefail
carry="$1"
work="$2"
files="${3:-20000}"
held="${4:-20000}"
small="${5:-1000}"
mover="$(dirname "$carry")/bench_mover.exe"
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }
in="$work/in"
out="$work/out"
now() { date +%s.%N; }

# make_files COUNT lower|upper: COUNT files of 1-4 KB in IN, an hour old.
make_files() {
  rm -rf "$in"
  mkdir -p "$in"
  python3 - "$in" "$1" "$2" <<'PY'
import os, random, sys
d, n, case = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rnd = random.Random(31)
block = os.urandom(4096)
for i in range(1, n + 1):
    name = ("f%06d.dat" if case == "lower" else "F%06d.DAT") % i
    with open(os.path.join(d, name), "wb") as f:
        f.write(block[: rnd.randint(1024, 4096)])
PY
  touch -d '1 hour ago' "$in"/*
  sync
}
# fill_out COUNT: OUT holds COUNT files of its own and nothing else.
fill_out() {
  rm -rf "$out"
  mkdir -p "$out"
  [ "$1" -eq 0 ] || (cd "$out" && head -c 2048 /dev/urandom >proto &&
    seq -f 'p%06g.dat' 1 "$1" | xargs -n 1000 sh -c 'for n; do cp proto "$n"; done' sh && rm proto)
  sync
}
# Removes what a run delivered into OUT, keeping its own files.
clear_out() {
  find "$out" -mindepth 1 -maxdepth 1 ! -name 'p*.dat' -exec rm -rf {} +
  sync
}
left() { find "$in" -maxdepth 1 -type f | wc -l; }
check() {  # check LABEL
  local l
  l="$(left)"
  [ "$l" -eq 0 ] || { echo "carry_scale: $1 left $l files" >&2; exit 1; }
}

declare -A rate
run() {  # run KEY LABEL COUNT CASE -- how to run it
  local key="$1" label="$2" count="$3" case="$4" t0 t1
  shift 5
  make_files "$count" "$case"
  clear_out
  t0="$(now)"
  "$@"
  t1="$(now)"
  check "$label"
  rate[$key]="$(echo "$count / ($t1 - $t0)" | bc -l)"
  printf '    %-28s %8.1f s %7.1f files/s\n' "$label" "$(echo "$t1 - $t0" | bc)" "${rate[$key]}"
}
run_mover() { wine "$mover" "$(windows_dir "$in")" "$(windows_dir "$out")" >/dev/null; }
run_drain() {
  wine "$carry" --move --quiet "$(windows_dir "$in")" "$(windows_dir "$out")" >"$work/drain.txt" 2>&1 ||
    { cat "$work/drain.txt" >&2; exit 1; }
}
run_watch() {
  rm -f "$work/stop"
  wine "$carry" watch --move --quiet --stop-file "$(windows_dir "$work")stop" \
    "$(windows_dir "$in")" "$(windows_dir "$out")" >"$work/watch.txt" 2>&1 &
  local pid=$!
  while [ -n "$(find "$in" -maxdepth 1 -type f -print -quit)" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/watch.txt" >&2; exit 1; }
    sleep 0.05
  done
  : >"$work/stop"
  wait "$pid" || { cat "$work/watch.txt" >&2; exit 1; }
}
ratio() {  # ratio LABEL A B GOAL
  local r
  r="$(echo "${rate[$2]} / ${rate[$3]}" | bc -l)"
  printf '    %-44s %5.2f  (goal >= %s)%s\n' "$1" "$r" "$4" \
    "$([ "$(echo "$r >= $4" | bc)" -eq 1 ] || echo "  MISSED")"
}

mkdir -p "$work"
echo "moving $files files of 1-4 KB on the disk, one run of each side by side"
for dest in "$held" 0; do
  fill_out "$dest"
  for case in lower upper; do
    echo "  into a destination of $dest files, names in $case case"
    run "mover $dest $case" "bare careful mover" "$files" "$case" -- run_mover
    run "drain $dest $case" "carry --move" "$files" "$case" -- run_drain
    run "watch $dest $case" "carry watch --move" "$files" "$case" -- run_watch
    ratio "carry --move / careful mover" "drain $dest $case" "mover $dest $case" 0.8
    ratio "carry watch / careful mover" "watch $dest $case" "mover $dest $case" 0.8
  done
done
# The destination fills as a drain goes on, and under Wine every new name in it reads it
# whole, so the careful mover's time per file grows with the count as well: both are shown.
echo "  time per file, one worker, into an empty destination, lower case"
for n in "$small" "$files"; do
  fill_out 0
  run "flat mover $n" "bare careful mover, $n files" "$n" lower -- run_mover
  fill_out 0
  run "flat drain $n" "carry --move, $n files" "$n" lower -- run_drain
done
growth() { echo "${rate[flat $1 $small]} / ${rate[flat $1 $files]}" | bc -l; }
r="$(growth drain)"
printf '    %-44s %5.2f  (goal <= 1.25)%s\n' "carry: time per file, $files / $small files" "$r" \
  "$([ "$(echo "$r <= 1.25" | bc)" -eq 1 ] || echo "  MISSED")"
printf '    %-44s %5.2f\n' "careful mover: the same" "$(growth mover)"
rm -rf "$in" "$out"
