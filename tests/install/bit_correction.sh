#!/bin/sh
# Checks where the program finds its table file for bit-error correction, each case in a clean
# environment: the current directory, KOE, the installation's own share/korvex/, or none.
# Usage: bit_correction.sh CMAKE BUILD_DIR CONFIG BUILT_KORVEX
set -eu

cmake_command=$1
build_dir=$2
config=$3
built_korvex=$4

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
table="$prefix/share/korvex/KORVEX.OVL"
[ -f "$table" ] || fail "cmake --install wrote no $table"

# The programs of the cases: installed; the installed tree moved as a whole; the one of the
# build tree; a copy of it alone in a directory beside which no share/korvex/ lies.
mkdir -p "$work/moved" "$work/bare/bin" "$work/empty"
cp -R "$prefix" "$work/moved/tree"
cp "$prefix/bin/korvex" "$work/bare/bin/korvex"
program() {
  case $1 in
    installed) echo "$prefix/bin/korvex" ;;
    moved) echo "$work/moved/tree/bin/korvex" ;;
    built) echo "$built_korvex" ;;
    bare) echo "$work/bare/bin/korvex" ;;
  esac
}

# A small file of four data lines (282 bytes), encoded at the originator's.
mkdir "$work/sent"
awk 'BEGIN { for (i = 0; i < 6; i++) printf "line %02d of the report, %s\n", i, "abcdefghijklmnopqrstuvw" }' \
  >"$work/sent/REPORT.TXT"
status=0
(cd "$work/sent" && env -i "$prefix/bin/korvex" REPORT.TXT </dev/null >"$work/encode.log" 2>&1) ||
  status=$?
[ "$status" -eq 0 ] || {
  cat "$work/encode.log" >&2
  fail "encoding exited $status"
}
[ -f "$work/sent/REPORT.L01" ] || fail "encoding wrote no REPORT.L01"

# Replaces the byte at offset $2 of file $1 by "A", or by "B" where it is an "A".
alter_byte() {
  old=$(dd if="$1" bs=1 skip="$2" count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
  new=A
  [ "$old" -eq 65 ] && new=B
  printf %s "$new" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# check WHAT PROGRAM KOE TABLE_HERE EXIT [NOTICE]: decodes, in a fresh directory, REPORT.L01 with
# column 10 of its second data line altered (a line of the right length that fails its check),
# in an environment that is empty but for KOE: "-" (not set), "installed" (the installed table's
# directory) or "empty" (a directory without it); a table file in the current directory "none",
# "sound" or "damaged" (one byte altered). Exit 0 must restore REPORT.TXT; exit 1 must print
# NOTICE and the last line of every table file notice, and write the request REPORT.ERR.
cases=0
check() {
  what=$1 korvex=$(program "$2") expected=$5 notice=${6:-}
  case $3 in
    -) koe= ;;
    installed) koe="$prefix/share/korvex" ;;
    empty) koe="$work/empty" ;;
  esac
  dir="$work/case$cases"
  cases=$((cases + 1))
  mkdir "$dir"
  cp "$work/sent/REPORT.L01" "$dir/"
  alter_byte "$dir/REPORT.L01" $(($(head -n 2 "$dir/REPORT.L01" | wc -c) + 10))
  case $4 in
    sound) cp "$table" "$dir/korvex.ovl" ;;
    damaged) cp "$table" "$dir/KORVEX.OVL" && alter_byte "$dir/KORVEX.OVL" 1000 ;;
  esac
  status=0
  (cd "$dir" && env -i ${koe:+"KOE=$koe"} "$korvex" REPORT.L01 </dev/null >"$dir.log" 2>&1) ||
    status=$?
  if [ "$status" -ne "$expected" ]; then
    cat "$dir.log" >&2
    fail "$what: decoding exited $status, not $expected"
  fi
  if [ "$expected" -eq 0 ]; then
    cmp -s "$work/sent/REPORT.TXT" "$dir/REPORT.TXT" || fail "$what: restored REPORT.TXT differs"
  else
    grep -qF "$notice" "$dir.log" || fail "$what: no notice \"$notice\""
    grep -qF "No attempt can be made to correct bit errors." "$dir.log" ||
      fail "$what: no notice that bit errors are not corrected"
    [ -f "$dir/REPORT.ERR" ] || fail "$what: no request file"
  fi
}

#     what                                   program    KOE        table here  exit  notice
check "installed, nothing set"               installed  -          none        0
check "installed tree moved, nothing set"    moved      -          none        0
check "build tree, nothing set"              built      -          none        0
check "alone, table in current directory"    bare       -          sound       0
check "alone, KOE names the table"           bare       installed  none        0
check "alone, nothing set"                   bare       -          none        1 \
  "Environment variable 'KOE' not found, file 'KORVEX.OVL' cannot be located."
check "installed, KOE names another place"   installed  empty      none        1 \
  "File 'KORVEX.OVL' not found"
check "installed, damaged table here"        installed  -          damaged     1 \
  "'KORVEX.OVL' failed integrity test."

echo "bit correction: $cases table file locations, each repaired or reported as it should"
