#!/usr/bin/env bash
# carry's folders stand one above another; a file includes only from its own folder and
# the folders below it, so that no concern reaches up into one that uses it.
#   include_layers_test.sh CARRY_SOURCE_DIR
set -euo pipefail
src="$1"
layers=(text report route routes commands)  # lowest first
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done; echo -1; }
status=0
for dir in "$src"/*/; do
  folder="$(basename "$dir")"
  [ "$(rank "$folder")" -ge 0 ] || { echo "carry/$folder is in no layer of this test"; status=1; }
done
for file in "$src"/*/*.h "$src"/*/*.cpp; do
  folder="$(basename "$(dirname "$file")")"
  own="$(rank "$folder")"
  while read -r included; do
    [ -n "$included" ] || continue
    if [ "$(rank "$included")" -gt "$own" ]; then
      echo "${file#"$src"/} includes from carry/$included, which stands above carry/$folder"
      status=1
    fi
  done < <(sed -n 's|^#include "carry/\([a-z_]*\)/.*|\1|p' "$file")
done
loose=$(find "$src" -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h')
[ -z "$loose" ] || { echo "files outside carry's folders: $loose"; status=1; }
exit $status
