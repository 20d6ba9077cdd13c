#!/bin/sh
# The Linux korvex and the Windows korvex.exe (under the emulator, wine) on the same files: for
# the same file, date and run time both write the same bytes (parts, recovery files, request
# and correction files), each side decodes what the other wrote, and a request round trip crosses
# over in both directions, restoring the file byte for byte with its date.
# Usage: windows_interop.sh LINUX_KORVEX WINDOWS_KORVEX_EXE EMULATOR
set -eu

linux_korvex=$1
windows_korvex=$2
emulator=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ ! -f "$windows_korvex" ]; then
  echo "SKIP: no Windows build at $windows_korvex"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-interop.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Both sides in a zone with summer time, the file dated in summer, so that the dates of the
# formats (local time) are converted alike: wine takes the machine's zone from TZ, and the
# Windows program takes wine's, as on Windows, where TZ is not set. No table file (none of the
# damage here is a bit error), no terminal.
export TZ=Europe/Berlin
unset KOE

# run SIDE DIR ARGUMENT...: korvex of SIDE (linux or windows) in DIR; its output goes to
# DIR.log, its exit status to $status.
run() {
  side=$1 dir=$2
  shift 2
  status=0
  if [ "$side" = linux ]; then
    (cd "$dir" && "$linux_korvex" --quiet --force "$@" </dev/null >"$dir.log" 2>&1) || status=$?
  else
    (cd "$dir" && "$emulator" "$windows_korvex" --quiet --force "$@" </dev/null >"$dir.log" 2>&1) ||
      status=$?
  fi
}

# expect SIDE DIR STATUS ARGUMENT...: run, which must exit with STATUS.
expect() {
  side=$1 dir=$2 expected=$3
  shift 3
  run "$side" "$dir" "$@"
  [ "$status" -eq "$expected" ] || {
    cat "$dir.log" >&2
    fail "$side korvex $* in $(basename "$dir") exited $status, not $expected"
  }
}

# The half-window of the two-second clock that the DOS stamps of the formats count in.
stamp_window() { echo $(($(date +%s) / 2)); }

# both NAME STATUS ARGUMENT...: the same job on both sides, in NAME.linux and NAME.windows (which
# hold the same files), within one window of the stamp clock, so that the run's stamp in what
# they write is the same (repeated when a run crossed into the next); then every file of the
# two directories must be the same bytes.
both() {
  name=$1 expected=$2
  shift 2
  for attempt in 1 2 3 4 5; do
    rm -rf "$work/$name.linux" "$work/$name.windows"
    cp -Rp "$work/$name.in" "$work/$name.linux"
    cp -Rp "$work/$name.in" "$work/$name.windows"
    before=$(stamp_window)
    expect linux "$work/$name.linux" "$expected" "$@"
    expect windows "$work/$name.windows" "$expected" "$@"
    [ "$(stamp_window)" -eq "$before" ] && break
    [ "$attempt" -lt 5 ] || fail "$name: five attempts crossed a two-second boundary"
  done
  (cd "$work/$name.linux" && ls) >"$work/$name.files.linux"
  (cd "$work/$name.windows" && ls) >"$work/$name.files.windows"
  cmp -s "$work/$name.files.linux" "$work/$name.files.windows" || {
    diff "$work/$name.files.linux" "$work/$name.files.windows" >&2 || true
    fail "$name: the two sides wrote different files"
  }
  while read -r file; do
    cmp "$work/$name.linux/$file" "$work/$name.windows/$file" >&2 ||
      fail "$name: $file differs between Linux and Windows"
  done <"$work/$name.files.linux"
  (cd "$work/$name.in" && ls) >"$work/$name.files.in"
  compared=$((compared + $(grep -cvxF -f "$work/$name.files.in" "$work/$name.files.linux")))
}

# restored DIR: DIR/REPORT.TXT is the original, byte for byte and with its date.
restored() {
  cmp -s "$work/REPORT.TXT" "$1/REPORT.TXT" || fail "$(basename "$1"): REPORT.TXT not restored"
  [ "$(stat -c %Y "$1/REPORT.TXT")" -eq "$(stat -c %Y "$work/REPORT.TXT")" ] ||
    fail "$(basename "$1"): REPORT.TXT restored with the date $(stat -c %y "$1/REPORT.TXT")"
}

# The file: 30,000 bytes, text and every byte value, 417 data lines, three parts of 200 lines;
# its date on an even second, as the stamps hold it.
perl -e 'srand(18); print map { $_ % 600 < 300 ? substr(" etaoinsrhldu\n", int(rand 14), 1)
  : chr(int(rand 256)) } 0 .. 29999' >"$work/REPORT.TXT"
touch -d '2024-05-06 10:20:30' "$work/REPORT.TXT"
compared=0
# The emulator's first start in a fresh prefix takes seconds: out of the windows of the runs.
"$emulator" "$windows_korvex" --version </dev/null >/dev/null 2>&1 || fail "korvex.exe does not start"

# Encoding, without and with recovery files: the same parts and recovery files.
mkdir "$work/encode.in"
cp -p "$work/REPORT.TXT" "$work/encode.in/"
both encode 0 REPORT.TXT
[ -f "$work/encode.linux/REPORT.L03" ] && [ ! -f "$work/encode.linux/REPORT.L04" ] ||
  fail "the encoding did not write three parts"
mkdir "$work/recovery.in"
cp -p "$work/REPORT.TXT" "$work/recovery.in/"
both recovery 0 REPORT.TXT -r 10
[ -f "$work/recovery.linux/REPORT.R01" ] || fail "the encoding with -r 10 wrote no recovery file"

# A long name in mixed case with blanks is cut to the same short name on both sides, and the
# other side restores the file under it.
mkdir "$work/names.in"
head -c 5000 "$work/REPORT.TXT" >"$work/names.in/Field Day log.txt"
both names 0 "Field Day log.txt"
[ -f "$work/names.linux/FIELD_DA.L01" ] || fail "the long name was not cut to FIELD_DA"
for pair in linux:windows windows:linux; do
  writer=${pair%:*} reader=${pair#*:}
  dir="$work/names.$writer-by-$reader"
  mkdir "$dir"
  cp "$work/names.$writer/FIELD_DA.L01" "$dir/"
  expect "$reader" "$dir" 0 FIELD_DA
  cmp -s "$work/names.in/Field Day log.txt" "$dir/FIELD_DA.TXT" ||
    fail "$(basename "$dir"): FIELD_DA.TXT not restored"
done

# Each side decodes the parts that the other wrote, and the recovery files of the other fill the
# 20 lines lost from the middle of a part.
for pair in linux:windows windows:linux; do
  writer=${pair%:*} reader=${pair#*:}
  dir="$work/decode.$writer-by-$reader"
  mkdir "$dir"
  cp "$work/encode.$writer"/REPORT.L0? "$dir/"
  expect "$reader" "$dir" 0 REPORT
  restored "$dir"
  dir="$work/fill.$writer-by-$reader"
  mkdir "$dir"
  cp "$work/recovery.$writer"/REPORT.L0[13] "$work/recovery.$writer"/REPORT.R* "$dir/"
  sed '51,70d' "$work/recovery.$writer/REPORT.L02" >"$dir/REPORT.L02"
  expect "$reader" "$dir" 0 REPORT
  restored "$dir"
done

# The request round trip, the second part lost on the way: both sides ask for the same lines
# (the same request file), both answer it with the same correction files, and each side
# completes the file with the corrections of the other.
mkdir "$work/request.in"
cp "$work/encode.linux/REPORT.L01" "$work/encode.linux/REPORT.L03" "$work/request.in/"
both request 1 REPORT
[ -f "$work/request.linux/REPORT.ERR" ] || fail "the decoding with a lost part wrote no REPORT.ERR"
mkdir "$work/answer.in"
cp -p "$work/REPORT.TXT" "$work/answer.in/"
cp "$work/request.linux/REPORT.ERR" "$work/answer.in/"
both answer 0 REPORT.ERR
[ -f "$work/answer.linux/REPORT.C01" ] || fail "the answer wrote no REPORT.C01"
for pair in linux:windows windows:linux; do
  receiver=${pair%:*} originator=${pair#*:}
  dir="$work/request.$receiver"
  cp "$work/answer.$originator"/REPORT.C* "$dir/"
  expect "$receiver" "$dir" 0 REPORT.C01
  restored "$dir"
done

echo "interoperability: $compared files written alike on Linux and Windows; parts, recovery" \
  "files and request round trips decoded across in both directions"
