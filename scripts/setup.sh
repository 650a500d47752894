#!/usr/bin/env bash
# Installs what carrylib needs to build and test on Debian: the i686 and x86-64 mingw-w64
# cross compilers, Wine with its 32-bit and 64-bit parts, GoogleTest's sources, CMake, Free
# Pascal with its sources (for the Pascal host's cross compiler), LLVM's clang, lld and
# tools (the clang build with its PDBs and llvm-pdbutil, which reads them, llvm-dlltool
# for the MSVC-format import library, lld-link for the host that links it), zip (the
# release zips), unzip and pkg-config (the package test reads the zips' file modes and
# builds the package's example with pkg-config's flags), and FUSE 3 with its headers, the
# host's C compiler and bc (the latency drive that the benchmark and a test mount). Does
# nothing when all of it is present. Needs root for apt-get; run
# by anyone else it says what to run.
set -euo pipefail

packages=(g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 googletest
          cmake libz-mingw-w64-dev locales util-linux procps
          fp-compiler-3.2.2 fp-units-rtl-3.2.2 fp-utils-3.2.2 fpc-source-3.2.2 make
          clang lld llvm zip unzip pkg-config fuse3 libfuse3-dev gcc bc)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
  need_arch=1
else
  need_arch=0
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_arch -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "carrylib set-up: missing packages: ${missing[*]}" >&2
  echo "run as root: sudo bash scripts/setup.sh" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ $need_arch -eq 1 ]; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
