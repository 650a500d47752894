#!/usr/bin/env bash
# Configures and builds carrylib for Windows: build.sh BUILD_DIR [i686|x86_64 [CMAKE_ARGS...]]
# (32-bit, i686, by default), with gcc, or with clang and lld when COMPILER=clang. TARGETS
# (space-separated) builds only those targets; JOBS limits the parallel jobs (all cores by
# default).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
arch="${2:-i686}"
shift $(( $# < 2 ? $# : 2 ))
if [ "${COMPILER:-gcc}" = clang ]; then toolchain=clang; else toolchain=mingw; fi
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$toolchain-$arch.cmake" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"${JOBS:-$(nproc)}" "${targets[@]}"
