#!/usr/bin/env bash
# What a taken name costs against what the duplicates folder holds: `carry --move --dubl`
# of FILES files (default 200, 1 KiB) whose names the destination already holds with other
# bytes, so that each goes to DEST\DUBL\ under a time stamp, once with DUBL\ holding HELD
# unrelated files (default 20000, stamped names of other files, as a site's duplicates
# folder fills) and once with DUBL\ empty, ROUNDS rounds each (default 3), the two turning
# each round; the median time per file of each and their ratio. Beside it, for the part of
# the cost that every mover pays under Wine (creating a new name in a large directory
# reads the whole directory, to make sure no other case of it exists), the bare careful
# mover (bench_mover) moving the same files into DUBL\ itself, full and empty.
#   dubl.sh CARRY_EXE WORK_DIR [FILES] [HELD] [ROUNDS]   (on a disk; WINEPREFIX set)
set -euo pipefail
carry="$1"
work="$2"
files="${3:-200}"
held="${4:-20000}"
rounds="${5:-3}"
mover="$(dirname "$carry")/bench_mover.exe"
windows_dir() { printf 'Z:%s\\' "$(printf '%s' "$1" | tr / '\\')"; }
now() { date +%s.%N; }

# Two destinations, each with the taken names; one DUBL\ full, one empty.
rm -rf "$work"
for kind in full empty; do
  mkdir -p "$work/$kind/dest/DUBL"
  (cd "$work/$kind/dest" && seq -f 'F%06g.DAT' 1 "$files" |
     xargs -n 1000 sh -c 'for n; do printf "held %s\n" "$n" >"$n"; done' sh)
done
(cd "$work/full/dest/DUBL" && seq 1 "$held" |
   awk '{ printf "%06d-OTHER%06d.DAT\n", ($1 * 7919) % 240000, $1 }' |
   xargs -n 1000 sh -c 'for n; do printf x >"$n"; done' sh)
make_incoming() {
  rm -rf "$work/in"
  mkdir -p "$work/in"
  (cd "$work/in" && head -c 1024 /dev/urandom >proto &&
     seq -f 'F%06g.DAT' 1 "$files" | xargs -n 1000 sh -c 'for n; do cp proto "$n"; done' sh &&
     rm proto && touch -d '1 hour ago' ./*.DAT)
}
# Takes away what a run delivered into DUBL\, so that every round starts alike.
clean_dubl() {
  find "$1" -maxdepth 1 -type f \( -name 'F*.DAT' -o -name '*-F*.DAT' \) -delete
  rm -rf "$1/~tmp"
}

declare -A times
run() {  # run KEY KIND
  local key="$1" kind="$2" dest="$work/$2/dest" t0 t1
  make_incoming
  sync
  t0="$(now)"
  if [ "${key%%-*}" = carry ]; then
    wine "$carry" --move --dubl --quiet "$(windows_dir "$work/in")" "$(windows_dir "$dest")" \
      >"$work/out.txt" 2>&1 || { cat "$work/out.txt" >&2; exit 1; }
  else
    wine "$mover" "$(windows_dir "$work/in")" "$(windows_dir "$dest/DUBL")" >"$work/out.txt" 2>&1 ||
      { cat "$work/out.txt" >&2; exit 1; }
  fi
  t1="$(now)"
  local left arrived
  left="$(find "$work/in" -maxdepth 1 -type f | wc -l)"
  arrived="$(find "$dest/DUBL" -maxdepth 1 -type f -name '*F*.DAT' | wc -l)"
  if [ "$left" -ne 0 ] || [ "$arrived" -ne "$files" ]; then
    echo "dubl: $key left $left files and delivered $arrived of $files" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  clean_dubl "$dest/DUBL"
  times[$key]="${times[$key]:-} $(echo "($t1 - $t0) * 1000 / $files" | bc -l)"
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "a taken name, $files files of 1 KiB, DUBL\\ holding $held unrelated files or none, $rounds rounds"
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then order="full empty"; else order="empty full"; fi
  for kind in $order; do run "carry-$kind" "$kind"; done
  for kind in $order; do run "mover-$kind" "$kind"; done
done
for key in carry-full carry-empty mover-full mover-empty; do
  printf '  %-12s %6.2f ms per file (rounds:%s)\n' "$key" "$(median "${times[$key]}")" \
    "$(printf ' %.2f' ${times[$key]})"
done
ratio_carry="$(echo "$(median "${times[carry-full]}") / $(median "${times[carry-empty]}")" | bc -l)"
ratio_mover="$(echo "$(median "${times[mover-full]}") / $(median "${times[mover-empty]}")" | bc -l)"
verdict=""
[ "$(echo "$ratio_carry <= 1.5" | bc)" -eq 1 ] || verdict="  MISSED"
printf '  carry --move --dubl, DUBL\\ of %d / empty: %.2f (goal <= 1.5)%s\n' "$held" "$ratio_carry" "$verdict"
printf '  bare careful mover into DUBL\\ itself, %d / empty: %.2f (what a new name costs there)\n' \
  "$held" "$ratio_mover"
rm -rf "$work"
