#!/usr/bin/env bash
# Builds the release files a second time, in a directory of their own, and compares them
# byte by byte with those of BUILD_DIR: reproducible.sh BUILD_DIR. Both builds must give
# the same DLLs, import libraries and zips. Only what the zips need is built again, and
# under another umask than this shell's, so that the zips are shown not to depend on it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
second="$build/reproducible"
jobs="${JOBS:-$(nproc)}"
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch="$(git -C "$here" log -1 --format=%ct 2>/dev/null)"; then
  export SOURCE_DATE_EPOCH="$epoch"  # as package.sh takes it
fi
version="$(sed -n 's/^#define CARRYLIB_VERSION_STRING "\(.*\)"$/\1/p' "$here/include/carrylib.h")"

if [ "$(umask)" = "0002" ]; then second_umask=0022; else second_umask=0002; fi

status=0
for arch in i686 x86_64; do
  if [ $arch = i686 ]; then first="$build" bits=32; else first="$build/win64" bits=64; fi
  tree="$second/win$bits"
  (
    umask $second_umask
    cmake -S "$here" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-$arch.cmake" \
      -DBUILD_TESTING=OFF -DCARRY_DIST_DIR="$tree/dist" >/dev/null
    cmake --build "$tree" --target package_zip -j"$jobs" >/dev/null
  )
  for file in bin/carrylib.dll libcarrylib.dll.a carrylib.lib carrylib.def carrylib-llvm.def \
              "dist/carrylib-$version-win$bits.zip" "dist/carrylib-$version-win$bits-debug.zip"; do
    from="$first/$file"
    case "$file" in dist/*) from="$build/$file" ;; esac
    if ! cmp -s "$from" "$tree/$file"; then
      echo "carrylib: not reproducible: $file differs between $first and $tree" >&2
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "reproducible: the DLLs, import libraries and zips of both builds are identical"
exit $status
