#!/bin/sh
# Checks that the installed program repairs an altered character with the installed table file,
# found through KOE as the package's profile script sets it, from a directory that has no table.
# Usage: bit_correction.sh CMAKE BUILD_DIR CONFIG
set -eu

cmake_command=$1
build_dir=$2
config=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-bits.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

set -- "$cmake_command" --install "$build_dir" --prefix "$prefix"
[ -n "$config" ] && set -- "$@" --config "$config"
env -u DESTDIR "$@" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
korvex="$prefix/bin/korvex"
table_dir="$prefix/share/korvex"

# Encode a small file of four data lines (282 bytes) at the originator's.
mkdir "$work/sent"
awk 'BEGIN { for (i = 0; i < 6; i++) printf "line %02d of the report, %s\n", i, "abcdefghijklmnopqrstuvw" }' \
  >"$work/sent/REPORT.TXT"
status=0
(cd "$work/sent" && "$korvex" REPORT.TXT </dev/null >"$work/encode.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || {
  cat "$work/encode.log" >&2
  fail "encoding exited $status"
}
[ -f "$work/sent/REPORT.L01" ] || fail "encoding wrote no REPORT.L01"

# The channel alters column 10 of the second data line (the third line, after the header line).
damaged() {
  mkdir "$1"
  cp "$work/sent/REPORT.L01" "$1/"
  offset=$(($(head -n 2 "$1/REPORT.L01" | wc -c) + 10))
  old=$(dd if="$1/REPORT.L01" bs=1 skip="$offset" count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
  new=A
  [ "$old" -eq 65 ] && new=B
  printf %s "$new" | dd of="$1/REPORT.L01" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  cmp -s "$work/sent/REPORT.L01" "$1/REPORT.L01" && fail "the damage did not change the part file"
  return 0
}

# Without a table the altered line cannot be put right: the decoding leaves a gap.
damaged "$work/no_table"
status=0
(cd "$work/no_table" && env -u KOE "$korvex" REPORT.L01 </dev/null >"$work/no_table.log" 2>&1) ||
  status=$?
[ "$status" -eq 1 ] || {
  cat "$work/no_table.log" >&2
  fail "without the table, decoding exited $status, not 1 (gaps)"
}

# With KOE naming the installed table's directory, the line is repaired and the file restored.
damaged "$work/with_table"
status=0
(cd "$work/with_table" && KOE="$table_dir" "$korvex" REPORT.L01 </dev/null >"$work/with_table.log" 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || {
  cat "$work/with_table.log" >&2
  fail "with KOE=$table_dir, decoding exited $status"
}
cmp -s "$work/sent/REPORT.TXT" "$work/with_table/REPORT.TXT" || fail "restored REPORT.TXT differs"

echo "bit correction: altered character repaired with $table_dir/KORVEX.OVL"
