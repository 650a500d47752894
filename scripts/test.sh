#!/usr/bin/env bash
# Builds carrylib, 32-bit and 64-bit, with gcc and with clang, and runs every test of each
# of the four builds under Wine, in a Wine prefix of each bitness (32-bit and 64-bit).
# Started as root it installs what is missing, mounts the small drive that the free-space
# tests use, and runs the tests as an ordinary user (under Wine, root may write to
# read-only files, which Windows never allows), and unmounts the small drive when it ends.
# JOBS limits the build's and the tests' parallelism (all cores by default). As root on a
# machine with /dev/fuse it also mounts the latency drive (bench/latency_drive), which a
# test of carry uses, and unmounts it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${CARRY_BUILD_DIR:-$here/build}"
source "$here/scripts/latency_drive.sh"
# What the build and the tests need, installed when missing (as root; otherwise it says
# what is missing). The packaging script itself installs nothing.
bash "$here/scripts/setup.sh"

# The four builds and their release packages, which the package tests unpack. The other
# builds live inside the 32-bit gcc one and share its locale and small drive.
echo "carrylib tests: building all four and packaging (a few minutes from an empty build directory)"
bash "$here/scripts/package.sh" "$build" >/dev/null
echo "carrylib tests: building the release files again in $build/reproducible and comparing"
reproducible=0
bash "$here/scripts/reproducible.sh" "$build" || reproducible=1

# A Russian locale of the build's own, so that names sort and upper-case by code page 1251.
if [ ! -d "$build/locale/ru_RU.UTF-8" ]; then
  mkdir -p "$build/locale"
  localedef -i ru_RU -f UTF-8 "$build/locale/ru_RU.UTF-8" 2>/dev/null || true
fi

# The builds' tests, one after the other (they share the small drive): a failure of one
# does not stop the next; the exit status is non-zero when any failed.
suites() {  # suites PREFIX32 PREFIX64 [COMMAND...]: COMMAND... runs each run-tests.sh
  local prefix32="$1" prefix64="$2"; shift 2
  local status=0 tree
  for tree in "$build" "$build/clang/win32"; do
    echo "carrylib tests: ${tree#"$build"}/ (32-bit)"
    "$@" env WINEARCH=win32 WINEPREFIX="$prefix32" \
      bash "$here/scripts/run-tests.sh" "$build" "$tree" || status=1
  done
  for tree in "$build/win64" "$build/clang/win64"; do
    echo "carrylib tests: ${tree#"$build"}/ (64-bit)"
    "$@" env WINEARCH=win64 WINEPREFIX="$prefix64" \
      bash "$here/scripts/run-tests.sh" "$build" "$tree" || status=1
  done
  return $status
}

status=0
# What this script mounts, it unmounts, however the tests end: rm -rf of the build works.
mounted_small=0
cleanup() {
  latency_drive_unmount "$build/latencydrive"
  if [ $mounted_small -eq 1 ]; then umount "$build/smalldrive" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ "$(id -u)" -eq 0 ]; then
  user_id=65534
  mkdir -p "$build/smalldrive" "$build/user-home"
  if ! mountpoint -q "$build/smalldrive"; then
    if mount -t tmpfs -o size=2m,uid=$user_id,gid=$user_id,mode=0755 tmpfs "$build/smalldrive"; then
      mounted_small=1
    else
      echo "carrylib tests: the small drive could not be mounted; its tests will skip" >&2
    fi
  fi
  chown -R $user_id:$user_id "$build/user-home"
  chmod -R a+rwX "$build" 2>/dev/null || true
  # The latency drive, 1 ms per request, for the test of carry on a slow share; mounted
  # after the chmod above, which must not reach behind it. Its backing directory is emptied
  # only while nothing is mounted on it.
  if ! mountpoint -q "$build/latencydrive" 2>/dev/null && latency_drive_can_mount &&
     latency_program="$(latency_drive_build "$build/latency_drive")"; then
    rm -rf "$build/latencydrive-backing"
    mkdir -p "$build/latencydrive-backing"
    chown $user_id:$user_id "$build/latencydrive-backing"
    latency_drive_mount "$latency_program" "$build/latencydrive-backing" "$build/latencydrive" \
      1000 "$build/latency_drive/counters.tsv" ||
      echo "carrylib tests: the latency drive could not be mounted; its test will skip" >&2
  fi
  as_user=(setpriv --reuid=$user_id --regid=$user_id --clear-groups)
  if "${as_user[@]}" test -w "$build/user-home" -a -r "$here/scripts/run-tests.sh"; then
    suites "$build/user-home/wineprefix" "$build/user-home/wineprefix64" \
      "${as_user[@]}" env HOME="$build/user-home" || status=1
  else
    # A checkout that an ordinary user cannot reach: the tests run as root, and those
    # that need read-only files to be enforced skip.
    echo "carrylib tests: $build is out of an ordinary user's reach; running as root" >&2
    suites "$build/wineprefix" "$build/wineprefix64" || status=1
  fi
else
  suites "${WINEPREFIX:-$build/wineprefix}" "$build/wineprefix64" || status=1
fi
if [ $reproducible -ne 0 ]; then
  echo "carrylib tests: the two builds differ (see above)" >&2
  status=1
fi
exit $status
