#!/usr/bin/env bash
# Runs a compile or link command with the source and build trees' paths in its arguments
# made relative to the working directory: relative_paths.sh SOURCE_DIR BINARY_DIR COMMAND...
# clang records its whole command line in CodeView debug information, and lld its own in
# the PDB, whose contents give the PDB's GUID that the binary names: with absolute paths
# in them, a build in another directory would make other binaries. Two trees at the same
# depth below a common directory give the same relative paths. Source files are recorded
# as carrylib/..., whatever the path to them.
set -euo pipefail
source_dir="$1" binary_dir="$2"
shift 2
rel_source="$(realpath -m --relative-to="$PWD" "$source_dir")"
rel_binary="$(realpath -m --relative-to="$PWD" "$binary_dir")"
args=()
for arg in "$@"; do
  arg="${arg//"$binary_dir/"/"$rel_binary/"}"
  arg="${arg//"$source_dir/"/"$rel_source/"}"
  case "$arg" in
    *"$binary_dir") arg="${arg%"$binary_dir"}$rel_binary" ;;
    *"$source_dir") arg="${arg%"$source_dir"}$rel_source" ;;
  esac
  args+=("$arg")
done
# A compile (-c) records the source files under carrylib/ and the working directory as ".".
for arg in "${args[@]}"; do
  if [ "$arg" = -c ]; then
    args+=("-ffile-prefix-map=$rel_source/=carrylib/" -ffile-compilation-dir=.)
    break
  fi
done
exec "${args[@]}"
