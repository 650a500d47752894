#!/usr/bin/env bash
# carry's one-shot drain under a Western code page (1252, the code page of the C.UTF-8
# locale): names and paths are shown as the ANSI code page holds them, while the library's
# messages are Windows-1251 whatever the code page. drain_code_page_test.sh LOADER CARRY_EXE
set -euo pipefail
loader="$1"
carry="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- console"; cat "$dir/console.txt"; exit 1; }
win() { local p="${1//\//\\}"; echo "Z:$p"; }
# Runs carry with the arguments given; its output goes to console.txt, its exit code to $status.
run() {
  status=0
  LC_ALL=C.UTF-8 LANG=C.UTF-8 "$loader" "$carry" "$@" >"$dir/console.txt" 2>&1 || status=$?
}

# É and È are C9 and C8 in code page 1252: in 1251 those bytes are Й and И.
mkdir "$dir/in" "$dir/out"
printf 'cafe' >"$dir/in/café.txt"
printf 'a new one' >"$dir/in/crème.txt"
printf 'old' >"$dir/out/CRÈME.TXT"  # the name is taken, by a file of another size: it fails
run "$(win "$dir/in")" "$(win "$dir/out")"
[ "$status" -eq 1 ] || fail "exit code $status, not 1"
grep -q "^copied CAFÉ.TXT (4 bytes)" "$dir/console.txt" || fail "the copied name is not shown in code page 1252"
grep -q "^FAILED CRÈME.TXT: Файл назначения уже сушествует!" "$dir/console.txt" ||
  fail "the failed name or the library's message is shown in the wrong code page"
[ "$(cat "$dir/out/CAFÉ.TXT")" = cafe ] || fail "CAFÉ.TXT was not delivered"

run "$(win "$dir/gone-é")" "$(win "$dir/out")"
[ "$status" -eq 2 ] || fail "exit code $status for a missing directory, not 2"
grep -qF "carry: no such directory: $(win "$dir/gone-é")\\" "$dir/console.txt" ||
  fail "the missing directory is not named in code page 1252"
echo "carry showed names and paths in code page 1252 and the library's message in 1251"
