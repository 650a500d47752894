#!/usr/bin/env bash
# Builds a Free Pascal i386-win32 cross compiler and its run-time units from Debian's
# packages (the native compiler and the sources): pascal.sh DIR. Leaves DIR/bin/ppcross386
# and DIR/units, and does nothing when DIR already holds them.
set -euo pipefail
dir="$1"
if [ -f "$dir/ready" ] && [ -x "$dir/bin/ppcross386" ] && [ -f "$dir/units/system.ppu" ]; then
  touch "$dir/ready"  # newer than this script, so that a build does not ask again
  exit 0
fi

fail() {
  echo "carrylib: the Free Pascal cross compiler cannot be built: $*" >&2
  exit 1
}
command -v ppcx64 >/dev/null || fail "ppcx64 is missing (scripts/setup.sh installs fp-compiler)"
command -v fpcmake >/dev/null || fail "fpcmake is missing (scripts/setup.sh installs fp-utils)"
command -v make >/dev/null || fail "make is missing"
version="$(ppcx64 -iV)"
source="/usr/share/fpcsrc/$version"
[ -d "$source/compiler" ] && [ -d "$source/rtl" ] ||
  fail "$source is missing (scripts/setup.sh installs fpc-source)"
# The compiler's message files come with the native compiler, not with the sources.
messages="$(dirname "$(readlink -f "$(command -v ppcx64)")")/msg"
[ -f "$messages/errore.msg" ] || messages="$(ls -d /usr/lib/*/fpc/"$version"/msg 2>/dev/null | head -n1)"
[ -f "$messages/errore.msg" ] || fail "the message files of ppcx64 $version are missing"

rm -rf "$dir"
mkdir -p "$dir/src" "$dir/bin"
log="$dir/build.log"
work="$dir/src"
: > "$log"
# Runs one step with its output in the log; a failing step ends the script.
step() {
  "$@" >> "$log" 2>&1 || { tail -n 20 "$log" >&2; fail "'$*' failed (see $log)"; }
}
# The i386 include files of the system unit, which the RTL's makefiles read: the sources
# ship without that list.
write_cpu_list() {
  {
    echo "# The i386 include files of the system unit."
    echo "CPUINCNAMES=$(cd "$work/rtl/i386" && echo *.inc)"
  } > "$work/rtl/i386/makefile.cpu"
}
# A make of its own: not a job of the build that may have started this script.
unset MAKEFLAGS MFLAGS MAKELEVEL

step cp -r "$source/compiler" "$source/rtl" "$work/"
step cp -r "$messages" "$work/compiler/msg"
(cd "$work/compiler" && step fpcmake -Tall -q -w)
(cd "$work/rtl" && step fpcmake -Tall -q -w -r)
step write_cpu_list
step make -C "$work/compiler" PPC_TARGET=i386 CPU_UNITDIR=i386 EXENAME=ppcross386 FPC=ppcx64 compiler
step make -C "$work/rtl" all CPU_TARGET=i386 OS_TARGET=win32 FPC="$work/compiler/ppcross386"
step make -C "$work/rtl" install CPU_TARGET=i386 OS_TARGET=win32 \
  FPC="$work/compiler/ppcross386" INSTALL_PREFIX="$dir/install"

units="$(dirname "$(find "$dir/install" -name system.ppu | head -n1)")"
[ -f "$units/system.ppu" ] || fail "the RTL install holds no system.ppu (see $log)"
mv "$work/compiler/ppcross386" "$dir/bin/ppcross386"
mv "$units" "$dir/units"
rm -rf "$work" "$dir/install"
echo "$version" > "$dir/ready"
