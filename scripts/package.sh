#!/usr/bin/env bash
# Builds carrylib, 32-bit and 64-bit, with both compilers, and makes the release packages
# from what `cmake --install` puts in place: package.sh [BUILD_DIR] writes
# BUILD_DIR/dist/carrylib-<version>-win32.zip and -win64.zip, their -debug zips, and
# SHA256SUMS of the four, from the release's compiler (RELEASE_COMPILER below; why in
# docs/contributing.md), and the same files of the other compiler's builds into
# BUILD_DIR/dist/<compiler>/. The zip entries carry the time of SOURCE_DATE_EPOCH (the last
# commit's time when it is unset and the tree is a git checkout). It installs nothing:
# scripts/setup.sh does, once.
#   BUILD_DIR          gcc, 32-bit      BUILD_DIR/clang/win32   clang, 32-bit
#   BUILD_DIR/win64    gcc, 64-bit      BUILD_DIR/clang/win64   clang, 64-bit
# TIMES=FILE appends each build's seconds to FILE ("gcc win32 75").
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$here" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"
fi
build="${1:-${CARRY_BUILD_DIR:-$here/build}}"
release_compiler=clang
version="$(sed -n 's/^#define CARRYLIB_VERSION_STRING "\(.*\)"$/\1/p' "$here/include/carrylib.h")"

# The builds run no Windows program (the tests are listed when ctest starts): Wine is
# given a prefix that is a plain file, so that any program the build ran would fail it.
mkdir -p "$build"
: > "$build/no-wine-prefix"
export WINEPREFIX="$build/no-wine-prefix"
for compiler in gcc clang; do
  if [ $compiler = "$release_compiler" ]; then dist="$build/dist"; else dist="$build/dist/$compiler"; fi
  for bits in 32 64; do
    if [ $bits = 32 ]; then arch=i686; else arch=x86_64; fi
    if [ $compiler = gcc ]; then
      tree="$build"
      [ $bits = 64 ] && tree="$build/win64"  # the 64-bit gcc build lives inside the 32-bit one
    else
      tree="$build/clang/win$bits"
    fi
    start=$SECONDS
    COMPILER=$compiler bash "$here/scripts/build.sh" "$tree" "$arch" -DCARRY_DIST_DIR="$dist"
    cmake --build "$tree" --target package_zip >/dev/null
    if [ -n "${TIMES:-}" ]; then echo "$compiler win$bits $((SECONDS - start))" >> "$TIMES"; fi
  done
  (cd "$dist" && sha256sum "carrylib-$version-win32.zip" "carrylib-$version-win32-debug.zip" \
     "carrylib-$version-win64.zip" "carrylib-$version-win64-debug.zip" > SHA256SUMS)
  ls "$dist"/carrylib-"$version"-*.zip "$dist/SHA256SUMS"
done
