#!/usr/bin/env bash
# Builds carrylib, 32-bit and 64-bit, and makes the release packages from what
# `cmake --install` puts in place: package.sh [BUILD_DIR] writes
# BUILD_DIR/dist/carrylib-<version>-win32.zip and -win64.zip.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${CARRY_BUILD_DIR:-$here/build}}"
dist="$build/dist"

bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$build" i686 -DCARRY_DIST_DIR="$dist"
# The 64-bit build lives inside the 32-bit one.
bash "$here/scripts/build.sh" "$build/win64" x86_64 -DCARRY_DIST_DIR="$dist"
cmake --build "$build" --target package_zip >/dev/null
cmake --build "$build/win64" --target package_zip >/dev/null
ls "$dist"/carrylib-*-win32.zip "$dist"/carrylib-*-win64.zip
