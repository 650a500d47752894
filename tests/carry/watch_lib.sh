# Shared by the shell tests of carry watch: sourced with LOADER and CARRY_EXE set, and
# `dir` a scratch directory of the test's own. Each test starts one watch at a time.

watch_pid=
watch_stop() {
  if [ -n "$watch_pid" ]; then
    touch "$dir/stop"
    for ((i = 0; i < 100; i++)); do kill -0 "$watch_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$watch_pid" 2>/dev/null || true
    wait "$watch_pid" 2>/dev/null || true
    watch_pid=
  fi
}
cleanup() {
  watch_stop
  chmod -R u+w "$dir" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- log"; cat "$dir/watch.log" 2>/dev/null
  echo "--- console"; cat "$dir/console.txt" 2>/dev/null
  exit 1
}
win() { local p="${1//\//\\}"; echo "Z:$p"; }
# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The number of log lines that hold $1.
logged() { grep -c -F -- "$1" "$dir/watch.log" 2>/dev/null || true; }
logged_at_least() { [ "$(logged "$1")" -ge "$2" ]; }
# Starts carry watch with the arguments given, its log in $dir/watch.log (unless
# LOG_FILE is set) and its stop file $dir/stop; waits until its route has started. A
# program that Wine ends before its own code runs is started again.
watch_start() {
  local log="${LOG_FILE:-$dir/watch.log}"
  for attempt in 1 2 3; do
    rm -f "$dir/stop"
    "$LOADER" "$CARRY_EXE" watch --stop-file "$(win "$dir/stop")" --log "$(win "$log")" "$@" \
      >"$dir/console.txt" 2>&1 &
    watch_pid=$!
    if wait_for 30 grep -q " route route=" "$log" 2>/dev/null; then return 0; fi
    kill -0 "$watch_pid" 2>/dev/null && fail "carry did not start its route"
    wait "$watch_pid" 2>/dev/null || true
    watch_pid=
    [ -s "$dir/console.txt" ] && fail "carry ended before it started its route"
  done
  fail "carry did not start"
}
# Stops the watch with its stop file; fails unless it ends within 10 s with code $1.
watch_finish() {
  touch "$dir/stop"
  wait_for 10 bash -c "! kill -0 $watch_pid 2>/dev/null" || fail "carry did not stop"
  local status=0
  wait "$watch_pid" || status=$?
  watch_pid=
  [ "$status" -eq "$1" ] || fail "exit code $status, not $1"
}
# Writes $2 files of $3 bytes named $1-N.dat into the incoming directory $4, each made
# beside it and renamed in whole; keeps a copy of each in $dir/sent/.
drop_files() {
  mkdir -p "$dir/sent"
  for ((n = 1; n <= $2; n++)); do
    head -c "$3" /dev/urandom >"$dir/sent/$1-$n.dat"
    cp "$dir/sent/$1-$n.dat" "$dir/next.part" && mv "$dir/next.part" "$4/$1-$n.dat"
  done
}
# Fails unless every file of $dir/sent/ named $1-* is in $2 (upper-cased, as the library
# names them) with the same bytes.
all_delivered() {
  local f name
  for f in "$dir/sent/$1"-*; do
    name="$(basename "$f")"
    cmp -s "$f" "$2/${name^^}" || fail "$name did not arrive whole in $2"
  done
}
