#!/usr/bin/env bash
# Every fenced block of README.md and docs/*.md, taken from the documents as they stand.
# The fence's info string says what a block is: its language, then, for a block the test
# runs, the name of the example:
#   ```c drain-function    a C function int drain(void) that drains D:\incoming\ into
#                          E:\store\; completed by a main() that answers drain()
#   ```c drain.c           a complete C program: drain INCOMING DEST [MASKS]
#   ```c dll_version.c     a complete C program that prints the loaded DLL's version
#   ```c get-proc-address  statements; completed into the body of a main() after
#                          <windows.h> and carrylib.h, built as C and as C++
#   ```pascal drain-program  a complete Pascal program draining D:\incoming\ into E:\store\
#   ```cmake find-package  the lines of a host project's CMakeLists.txt, completed by
#                          cmake_minimum_required and project(); its host.c is drain.c
#   ```ini routes          a routes file of carry watch, tried with --dry-run
# Other blocks in ini, and blocks in sh, console or text, are not code, and not run. Any
# other block fails the test: a new example cannot slip by untested.
# The drains run on 250 files, more than a batch, two of which cannot be delivered (their
# names taken in the store, and the duplicates folder impossible): every other file must
# arrive, those two must be tried once each, and the loop must end; then into a store that
# is missing, where every file fails: the loop must still end. D: and E: are mapped in the
# Wine prefix for the run, as the examples name them.
#   doc_examples_test.sh SOURCE_DIR BUILD_DIR WORK CC CXX TOOLCHAIN FPC_DIR DLL IMPLIB CARRY
#                        -- EMULATOR...
# BUILD_DIR is installed for the CMake examples; FPC_DIR is the Free Pascal cross
# compiler's directory, or empty (a 64-bit build).
set -euo pipefail
source_dir="$1"
build="$2"
work="$3"
cc="$4"
cxx="$5"
toolchain="$6"
fpc="$7"
dll="$8"
implib="$9"
carry="${10}"
shift 10
[ "$1" = "--" ] && shift
emulator=("$@")
prefix="${WINEPREFIX:-$HOME/.wine}"

fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/blocks"
trap 'rm -f "$prefix/dosdevices/d:" "$prefix/dosdevices/e:"' EXIT

# The blocks: work/blocks/N holds block N, its indentation removed; each line of
# work/index is "N FILE LINE LANGUAGE NAME".
(cd "$source_dir" && awk -v out="$work/blocks" '
  FNR == 1 && open { print "an unclosed block in " previous > "/dev/stderr"; open = 0; exit 1 }
  FNR == 1 { previous = FILENAME }
  !open && match($0, /^ *(```+|~~~+)/) {
    fence = substr($0, 1, RLENGTH)
    info = substr($0, RLENGTH + 1)
    indent = match(fence, /[`~]/) - 1
    mark = substr(fence, indent + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", info)
    split(info, word, /[ \t]+/)
    n++
    file = out "/" n
    printf "" > file
    print n, FILENAME, FNR, (word[1] == "" ? "-" : word[1]), (word[2] == "" ? "-" : word[2])
    open = 1
    next
  }
  open && $0 ~ ("^ *" mark "[`~]*[ \t]*$") { open = 0; close(file); next }
  open {
    line = $0
    for (i = 0; i < indent && substr(line, 1, 1) == " "; i++) line = substr(line, 2)
    print line >> file
  }
  END { if (open) { print "an unclosed block in " FILENAME > "/dev/stderr"; exit 1 } }
' README.md docs/*.md) > "$work/index"

# block NAME: the path of the first block of that name.
block() {
  local n
  n="$(awk -v name="$1" '$5 == name { print $1; exit }' "$work/index")"
  [ -n "$n" ] || fail "no block is named $1"
  echo "$work/blocks/$n"
}

include="$source_dir/include"
c_flags=(-std=c99 -Wall -Wextra -pedantic -Werror)
# scratch DIR: a fresh directory with carrylib.dll in it.
scratch() { rm -rf "$1"; mkdir -p "$1"; cp "$dll" "$1/"; }
# run OUTPUT PROGRAM [ARG...]: runs a Windows program beside the DLL, its output (without
# carriage returns, in UTF-8) in OUTPUT; sets status. A program that runs for two minutes
# has not ended.
run() {
  local output="$1"
  shift
  status=0
  (cd "$(dirname "$1")" && timeout 120 "${emulator[@]}" "$@") </dev/null >"$output.raw" 2>&1 ||
    status=$?
  iconv -f cp1251 -t utf-8 <"$output.raw" | tr -d '\r' >"$output"
  [ "$status" -ne 124 ] || fail "$1 $* did not end within two minutes; it printed $(wc -l <"$output") lines"
}

# The drives of a drain: D:\incoming\ with 250 files F001.DAT to F250.DAT and SKIP.BIN,
# which no mask of the examples takes; E:\store\ holding other files named F001.DAT and
# F150.DAT, and a file named DUBL where the duplicates folder would go. With "missing",
# E: has no store.
drives() {
  local dir="$1" i
  rm -rf "$dir/d" "$dir/e"
  mkdir -p "$dir/d/incoming" "$dir/e"
  for i in $(seq -f %03g 1 250); do echo "file $i" >"$dir/d/incoming/F$i.DAT"; done
  echo "matched by no mask" >"$dir/d/incoming/SKIP.BIN"
  if [ "${2:-}" != missing ]; then
    mkdir "$dir/e/store"
    echo "another F001" >"$dir/e/store/F001.DAT"
    echo "another F150" >"$dir/e/store/F150.DAT"
    echo "not a folder" >"$dir/e/store/DUBL"
  fi
  ln -sfn "$dir/d" "$prefix/dosdevices/d:"
  ln -sfn "$dir/e" "$prefix/dosdevices/e:"
}
files() { (cd "$1" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }

# After a drain into the store: every file but the two arrived whole, and nothing else.
check_delivered() {
  local what="$1" dir="$2" i
  [ "$(files "$dir/d/incoming")" = "F001.DAT F150.DAT SKIP.BIN " ] ||
    fail "$what: incoming holds $(files "$dir/d/incoming" | wc -w) files: $(files "$dir/d/incoming" | cut -c1-300)"
  for i in $(seq -f %03g 2 250); do
    [ "$i" = 150 ] && continue
    [ "$(cat "$dir/e/store/F$i.DAT" 2>/dev/null)" = "file $i" ] || fail "$what: F$i.DAT did not arrive"
  done
  [ "$(cat "$dir/e/store/F001.DAT")" = "another F001" ] && [ "$(cat "$dir/e/store/F150.DAT")" = "another F150" ] ||
    fail "$what: a file of the store was replaced"
  [ "$(files "$dir/e/store" | wc -w)" -eq 251 ] || fail "$what: the store holds $(files "$dir/e/store" | wc -w) files"
}
# After a drain into a missing store: every file still incoming, and no store made.
check_untouched() {
  local what="$1" dir="$2"
  [ "$(files "$dir/d/incoming" | wc -w)" -eq 251 ] || fail "$what: files left incoming"
  [ ! -e "$dir/e/store" ] || fail "$what: the store was made"
}
# once_each WHAT NAMES: NAMES, the failed names that a program reported, one a line, holds
# at least one and none twice.
once_each() {
  local what="$1" names="$2"
  [ -s "$names" ] || fail "$what: no failure reported"
  [ -z "$(sort "$names" | uniq -d)" ] || fail "$what: tried again: $(sort "$names" | uniq -d | head -3)"
}

ran=""  # the names run, for the count at the end

drain_function() {  # the C function, completed by a main() that answers drain()
  local dir="$work/drain-function-$1"
  scratch "$dir"
  { cat "$2"; printf '\nint main(void) { return drain(); }\n'; } >"$dir/drain.c"
  "$cc" "${c_flags[@]}" "$dir/drain.c" -I"$include" "$implib" -o "$dir/drain.exe" ||
    fail "$3:$4: drain-function does not build"
  drives "$dir"
  run "$dir/out" "$dir/drain.exe"
  [ "$status" -eq 2 ] || fail "$3:$4: drain() answered $status failures, not 2"
  check_delivered "$3:$4 drain-function" "$dir"
  drives "$dir" missing
  run "$dir/out" "$dir/drain.exe"
  [ "$status" -ge 1 ] && [ "$status" -le 250 ] || fail "$3:$4: into a missing store, drain() answered $status"
  check_untouched "$3:$4 drain-function" "$dir"
}

drain_program_c() {  # drain.c, given the examples' directories and masks
  local dir="$work/drain.c-$1"
  scratch "$dir"
  cp "$2" "$dir/drain.c"
  "$cc" "${c_flags[@]}" "$dir/drain.c" -I"$include" "$implib" -o "$dir/drain.exe" ||
    fail "$3:$4: drain.c does not build"
  check_drain_c "$3:$4 drain.c" "$dir" "$dir/drain.exe"
}
check_drain_c() {  # check_drain_c WHAT DIR PROGRAM: drain.c's two drains
  local what="$1" dir="$2" exe="$3"
  drives "$dir"
  run "$dir/out" "$exe" 'D:\incoming' 'E:\store' '*.dat, *.txt'
  [ "$status" -eq 1 ] || fail "$what answered $status: $(tail -3 "$dir/out")"
  sed -n 's/^failed \([^:]*\): .*/\1/p' "$dir/out" >"$dir/names"
  [ "$(tr '\n' ' ' <"$dir/names")" = "F001.DAT F150.DAT " ] ||
    fail "$what reported these failures: $(tr '\n' ' ' <"$dir/names" | cut -c1-300)"
  [ "$(grep -c '^moved  F[0-9]*\.DAT, 9 bytes$' "$dir/out")" -eq 248 ] &&
    [ "$(tail -n1 "$dir/out")" = "248 moved, 2 failed" ] || fail "$what said: $(tail -3 "$dir/out")"
  check_delivered "$what" "$dir"
  drives "$dir" missing
  run "$dir/out" "$exe" 'D:\incoming' 'E:\store' '*.dat, *.txt'
  [ "$status" -eq 1 ] || fail "$what, into a missing store, answered $status"
  sed -n 's/^failed \([^:]*\): .*/\1/p' "$dir/out" >"$dir/names"
  once_each "$what, into a missing store" "$dir/names"
  [ "$(tail -n1 "$dir/out")" = "0 moved, $(wc -l <"$dir/names") failed" ] ||
    fail "$what, into a missing store, said: $(tail -1 "$dir/out")"
  check_untouched "$what" "$dir"
}

dll_version() {
  local dir="$work/dll_version-$1" version
  scratch "$dir"
  cp "$2" "$dir/dll_version.c"
  "$cc" "${c_flags[@]}" "$dir/dll_version.c" -I"$include" -lversion -o "$dir/dll_version.exe" ||
    fail "$3:$4: dll_version.c does not build"
  run "$dir/out" "$dir/dll_version.exe"
  version="$(sed -n 's/^#define CARRYLIB_VERSION_STRING "\(.*\)"$/\1/p' "$include/carrylib.h")"
  [ "$status" -eq 0 ] && grep -q "carrylib\.dll: $version, header $version\$" "$dir/out" ||
    fail "$3:$4: dll_version.exe answered $status: $(cat "$dir/out")"
}

get_proc_address() {  # the statements in a main() that registers an instance through them
  local dir="$work/get-proc-address-$1" lang
  scratch "$dir"
  { printf '#include <windows.h>\n\n#include "carrylib.h"\n\nint main(void) {\n'
    cat "$2"
    printf '    return init != NULL && init(7, 10) == 1 ? 0 : 1;\n}\n'; } >"$dir/host.c"
  "$cc" "${c_flags[@]}" "$dir/host.c" -I"$include" -o "$dir/host_c.exe" ||
    fail "$3:$4: get-proc-address does not build as C"
  "$cxx" -x c++ -std=c++11 -Wall -Wextra -pedantic -Werror "$dir/host.c" -I"$include" \
    -static -o "$dir/host_cpp.exe" || fail "$3:$4: get-proc-address does not build as C++"
  for lang in c cpp; do
    run "$dir/out" "$dir/host_$lang.exe"
    [ "$status" -eq 0 ] || fail "$3:$4: get-proc-address as $lang answered $status: $(cat "$dir/out")"
  done
}

drain_program_pascal() {  # every language mode of the suite's Pascal host
  local dir="$work/drain-program-$1" mode
  if [ -z "$fpc" ]; then
    echo "$3:$4: drain-program not run: the Pascal unit is for the 32-bit DLL"
    skipped=1
    return
  fi
  scratch "$dir"
  cp "$2" "$dir/drain.pas"
  for mode in fpc objfpc delphi tp; do
    mkdir -p "$dir/units-$mode"
    "$fpc/bin/ppcross386" -n -Twin32 -Pi386 -M$mode -Sew -vew -l- -Fu"$fpc/units" \
      -Fu"$source_dir/bindings/pascal" -FU"$dir/units-$mode" -o"$dir/drain_$mode.exe" \
      "$dir/drain.pas" >"$dir/fpc.log" 2>&1 ||
      fail "$3:$4: drain-program does not build in mode $mode: $(cat "$dir/fpc.log")"
  done
  drives "$dir"
  run "$dir/out" "$dir/drain_fpc.exe"
  sed -n 's/^\(F[0-9]*\.DAT\): .*/\1/p' "$dir/out" >"$dir/names"
  [ "$status" -eq 0 ] && [ "$(tr '\n' ' ' <"$dir/names")" = "F001.DAT F150.DAT " ] &&
    [ "$(wc -l <"$dir/out")" -eq 2 ] || fail "$3:$4: drain-program answered $status: $(head -5 "$dir/out")"
  check_delivered "$3:$4 drain-program" "$dir"
  for mode in fpc objfpc delphi tp; do  # each mode into a missing store
    drives "$dir" missing
    run "$dir/out" "$dir/drain_$mode.exe"
    sed -n 's/^\(F[0-9]*\.DAT\): .*/\1/p' "$dir/out" >"$dir/names"
    [ "$status" -eq 0 ] && [ "$(wc -l <"$dir/out")" -eq "$(wc -l <"$dir/names")" ] ||
      fail "$3:$4: drain-program ($mode), into a missing store, answered $status: $(head -3 "$dir/out")"
    once_each "$3:$4 drain-program ($mode), into a missing store" "$dir/names"
    check_untouched "$3:$4 drain-program ($mode)" "$dir"
  done
}

find_package() {  # a host project of these lines, built against the installed package
  local dir="$work/find-package-$1"
  rm -rf "$dir"
  mkdir -p "$dir/project"
  [ -d "$work/install" ] || cmake --install "$build" --prefix "$work/install" >/dev/null ||
    fail "the build does not install"
  { printf 'cmake_minimum_required(VERSION 3.20)\nproject(host LANGUAGES C)\n'
    cat "$2"; } >"$dir/project/CMakeLists.txt"
  cp "$(block drain.c)" "$dir/project/host.c"
  cmake -S "$dir/project" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$work/install" "-DCMAKE_C_FLAGS=${c_flags[*]}" >"$dir/cmake.log" 2>&1 &&
    cmake --build "$dir/build" >>"$dir/cmake.log" 2>&1 ||
    fail "$3:$4: find-package does not build its host: $(tail -20 "$dir/cmake.log")"
  [ -f "$dir/build/carrylib.dll" ] || fail "$3:$4: find-package leaves no carrylib.dll beside the host"
  check_drain_c "$3:$4 find-package" "$dir" "$dir/build/host.exe"
}

routes() {  # every route of the file is one that carry watch can run
  local dir="$work/routes-$1" section
  scratch "$dir"
  cp "$carry" "$2" "$dir/"
  rm -f "$prefix/dosdevices/d:" "$prefix/dosdevices/e:"
  run "$dir/out" "$dir/carry.exe" watch --dry-run --routes "Z:${dir//\//\\}\\$1"
  [ "$status" -eq 0 ] || fail "$3:$4: carry watch --dry-run answered $status: $(cat "$dir/out")"
  for section in $(sed -n 's/^\[\(.*\)\]$/\1/p' "$2"); do
    grep -q "^dry run of route $section:" "$dir/out" ||
      fail "$3:$4: carry watch --dry-run ran no route $section: $(cat "$dir/out")"
  done
}

while read -r n file line lang name <&3; do
  where="$file:$line"
  skipped=""
  case "$lang:$name" in
    c:drain-function) drain_function "$n" "$work/blocks/$n" "$file" "$line" ;;
    c:drain.c) drain_program_c "$n" "$work/blocks/$n" "$file" "$line" ;;
    c:dll_version.c) dll_version "$n" "$work/blocks/$n" "$file" "$line" ;;
    c:get-proc-address) get_proc_address "$n" "$work/blocks/$n" "$file" "$line" ;;
    pascal:drain-program) drain_program_pascal "$n" "$work/blocks/$n" "$file" "$line" ;;
    cmake:find-package) find_package "$n" "$work/blocks/$n" "$file" "$line" ;;
    ini:routes) routes "$n" "$work/blocks/$n" "$file" "$line" ;;
    ini:- | sh:- | console:- | text:-) echo "$where: $lang, not code"; continue ;;
    -:*) fail "$where: a block without a language: name its language (ini, sh, console and text are not run)" ;;
    *) fail "$where: a $lang block the test does not know how to run: give it one of the names of tests/consumer/doc_examples_test.sh, or one of its languages that are not code" ;;
  esac
  [ -n "$skipped" ] || echo "$where: $lang $name built and run"
  ran="$ran $name"
done 3<"$work/index"

# Every kind of example this test runs is still in the documents.
for name in drain-function drain.c dll_version.c get-proc-address drain-program find-package \
            routes; do
  case " $ran " in *" $name "*) ;; *) fail "no document has a block named $name any more" ;; esac
done
