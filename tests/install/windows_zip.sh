#!/bin/sh
# Builds the Windows zip from the built tree and checks it: its one folder holds exactly the
# program, the table file and the three texts; the texts have CR LF line ends and name the
# version; korvex.exe names no DLL but Windows' own; unpacked anywhere, it corrects a bit error
# with the table file beside it and nothing set (run through the emulator, wine).
# Usage: windows_zip.sh CPACK BUILD_DIR CONFIG VERSION OBJDUMP EMULATOR
set -eu

cpack_command=$1
build_dir=$2
config=$3
version=$4
objdump=$5
emulator=$6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v unzip >/dev/null 2>&1; then
  echo "SKIP: unzip not found"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

set -- "$cpack_command" -G ZIP --config "$build_dir/CPackConfig.cmake" -B "$work/package"
[ -n "$config" ] && set -- "$@" -C "$config"
"$@" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
folder="korvex-$version-win64"
zip="$work/package/$folder.zip"
[ -f "$zip" ] || fail "cpack made no $folder.zip: $(ls "$work/package")"

# The files of the zip, directories left out.
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/files"
printf '%s\n' COPYRIGHT.txt KORVEX.OVL README.txt korvex.exe korvex.txt |
  sed "s|^|$folder/|" | sort >"$work/expected"
cmp -s "$work/files" "$work/expected" || {
  diff "$work/expected" "$work/files" >&2 || true
  fail "the zip does not hold exactly the files expected"
}
unzip -q "$zip" -d "$work/unpacked" || fail "the zip does not unpack"
tree="$work/unpacked/$folder"

[ "$(wc -c <"$tree/KORVEX.OVL")" -eq 96900 ] || fail "KORVEX.OVL is not 96900 bytes"
for text in README.txt korvex.txt COPYRIGHT.txt; do
  [ -s "$tree/$text" ] || fail "$text is empty"
  awk '!/\r$/ { bare++ } END { exit bare > 0 }' "$tree/$text" ||
    fail "$text has lines without CR LF"
done
grep -q "KORVEX $version for Windows" "$tree/README.txt" || fail "README.txt does not name $version"
grep -q "KORVEX $version" "$tree/korvex.txt" || fail "korvex.txt does not name $version"
grep -q "EXIT STATUS" "$tree/korvex.txt" || fail "korvex.txt is no formatted manual"

# Windows' own libraries only: the C and C++ runtimes and the thread library are linked in.
"$objdump" -p "$tree/korvex.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' >"$work/dlls"
[ -s "$work/dlls" ] || fail "objdump lists no DLL of korvex.exe"
others=$(tr 'A-Z' 'a-z' <"$work/dlls" |
  grep -Ev '^(kernel32|user32|advapi32|msvcrt|ucrtbase|bcrypt|ntdll|shell32|ws2_32)\.dll$|^api-ms-win-[a-z0-9-]+\.dll$' ||
  true)
[ -z "$others" ] || fail "korvex.exe needs DLLs that Windows does not have: $others"

# The unpacked program: its version, and a part with one altered character (a line of the right
# length that fails its check), decoded in a folder without a table file and without KOE.
"$emulator" "$tree/korvex.exe" --version </dev/null >"$work/version" 2>&1 ||
  fail "korvex.exe --version failed: $(cat "$work/version")"
grep -q "$version" "$work/version" || fail "korvex.exe --version does not print $version"
mkdir "$work/sent" "$work/received"
awk 'BEGIN { for (i = 0; i < 6; i++) printf "line %02d of the report, %s\n", i, "abcdefghijklmnopqrstuvw" }' \
  >"$work/sent/REPORT.TXT"
(cd "$work/sent" && env -u KOE "$emulator" "$tree/korvex.exe" --quiet REPORT.TXT </dev/null \
  >"$work/encode.log" 2>&1) || {
  cat "$work/encode.log" >&2
  fail "korvex.exe did not encode REPORT.TXT"
}
cp "$work/sent/REPORT.L01" "$work/received/"
offset=$(($(head -n 2 "$work/received/REPORT.L01" | wc -c) + 10))
old=$(dd if="$work/received/REPORT.L01" bs=1 skip="$offset" count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
new=A
[ "$old" -eq 65 ] && new=B
printf %s "$new" | dd of="$work/received/REPORT.L01" bs=1 seek="$offset" conv=notrunc 2>/dev/null
status=0
(cd "$work/received" && env -u KOE "$emulator" "$tree/korvex.exe" --quiet REPORT.L01 </dev/null \
  >"$work/decode.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || {
  cat "$work/decode.log" >&2
  fail "decoding with the table file beside korvex.exe exited $status, not 0"
}
cmp -s "$work/sent/REPORT.TXT" "$work/received/REPORT.TXT" || fail "the restored REPORT.TXT differs"

echo "windows zip: $folder.zip holds $(wc -l <"$work/files") files, korvex.exe names $(wc -l <"$work/dlls") system DLLs and corrects with its table"
