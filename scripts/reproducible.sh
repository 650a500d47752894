#!/usr/bin/env bash
# Builds the release files a second time, in a directory of their own, and compares them
# byte by byte with those of BUILD_DIR: reproducible.sh BUILD_DIR. Each build (gcc and
# clang, 32-bit and 64-bit) must give the same DLLs, import libraries and zips, the debug
# zips with the PDBs included. Only what the zips need is built again, and under another
# umask than this shell's, so that the zips are shown not to depend on it. The second clang
# trees lie as deep below BUILD_DIR as the first (BUILD_DIR/reproducible/clang32 beside
# BUILD_DIR/clang/win32): clang and lld record their command lines with paths relative to
# the tree (cmake/relative_paths.sh), which a tree at another depth would change.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
second="$build/reproducible"
jobs="${JOBS:-$(nproc)}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$here" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"  # as package.sh takes it
fi
version="$(sed -n 's/^#define CARRYLIB_VERSION_STRING "\(.*\)"$/\1/p' "$here/include/carrylib.h")"
release_compiler="$(sed -n 's/^release_compiler=//p' "$here/scripts/package.sh")"

if [ "$(umask)" = "0002" ]; then second_umask=0022; else second_umask=0002; fi

status=0
for compiler in gcc clang; do
  if [ $compiler = "$release_compiler" ]; then dist="$build/dist"; else dist="$build/dist/$compiler"; fi
  for arch in i686 x86_64; do
    if [ $arch = i686 ]; then bits=32; else bits=64; fi
    if [ $compiler = gcc ]; then
      first="$build" toolchain=mingw tree="$second/win$bits"
      [ $bits = 64 ] && first="$build/win64"
    else
      first="$build/clang/win$bits" toolchain=clang tree="$second/clang$bits"
    fi
    (
      umask $second_umask
      cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain-$arch.cmake" \
        -DBUILD_TESTING=OFF -DCARRY_DIST_DIR="$tree/dist" >/dev/null
      cmake --build "$tree" --target package_zip -j"$jobs" >/dev/null
    )
    for file in bin/carrylib.dll libcarrylib.dll.a carrylib.lib carrylib.def carrylib-llvm.def \
                "dist/carrylib-$version-win$bits.zip" "dist/carrylib-$version-win$bits-debug.zip"; do
      from="$first/$file"
      case "$file" in dist/*) from="$dist/${file#dist/}" ;; esac
      if ! cmp -s "$from" "$tree/$file"; then
        echo "carrylib: not reproducible: $file differs between $first and $tree" >&2
        status=1
      fi
    done
  done
done
[ $status -eq 0 ] && echo "reproducible: the DLLs, import libraries and zips of all four builds are identical"
exit $status
