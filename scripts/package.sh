#!/usr/bin/env bash
# Builds carrylib, 32-bit and 64-bit, and makes the release packages from what
# `cmake --install` puts in place: package.sh [BUILD_DIR] writes
# BUILD_DIR/dist/carrylib-<version>-win32.zip and -win64.zip, their -debug zips, and
# SHA256SUMS of the four. The zip entries carry the time of SOURCE_DATE_EPOCH (the last
# commit's time when it is unset and the tree is a git checkout).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$here" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi
build="${1:-${CARRY_BUILD_DIR:-$here/build}}"
dist="$build/dist"

bash "$here/scripts/setup.sh"
# The builds run no Windows program (the tests are listed when ctest starts): Wine is
# given a prefix that is a plain file, so that any program the build ran would fail it.
mkdir -p "$build"
: > "$build/no-wine-prefix"
export WINEPREFIX="$build/no-wine-prefix"
bash "$here/scripts/build.sh" "$build" i686 -DCARRY_DIST_DIR="$dist"
# The 64-bit build lives inside the 32-bit one.
bash "$here/scripts/build.sh" "$build/win64" x86_64 -DCARRY_DIST_DIR="$dist"
cmake --build "$build" --target package_zip >/dev/null
cmake --build "$build/win64" --target package_zip >/dev/null
version="$(sed -n 's/^#define CARRYLIB_VERSION_STRING "\(.*\)"$/\1/p' "$here/include/carrylib.h")"
(cd "$dist" && sha256sum "carrylib-$version-win32.zip" "carrylib-$version-win32-debug.zip" \
   "carrylib-$version-win64.zip" "carrylib-$version-win64-debug.zip" > SHA256SUMS)
ls "$dist"/carrylib-"$version"-*.zip "$dist/SHA256SUMS"
