#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets, fuzz/corpus/<target>/, from files that the encoder
# writes, damaged the ways the channel damages them. Usage: fuzz/make_corpus.sh PATH/TO/korvex
#
# Inputs of decode_fuzz and request_fuzz begin with one byte of options (see those targets);
# the files of one decode_fuzz input follow each other, each after a marker "@@" + the last three
# characters of its name + "\n" (none before REPORT.L01).
set -euo pipefail

if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH/TO/korvex" >&2
  exit 2
fi
korvex=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
corpus=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- helpers on files in the line format (CR LF line ends, as the encoder writes them)

# Runs korvex in directory $1 with the arguments after it; no input, so prompts say no.
run() {
  local dir=$1
  shift
  (cd "$dir" && "$korvex" "$@" </dev/null >/dev/null 2>&1) || true
}

# Byte offset of column $3 of line $2 (both from 1 and 0) in file $1.
offset() { echo $(($(head -n $(($2 - 1)) "$1" | wc -c) + $3)); }

# In file $1 at byte offset $2: drop the byte, double it, insert byte $3 (octal) or set it to $3.
drop_byte() { { head -c "$2" "$1"; tail -c +$(($2 + 2)) "$1"; } >"$1.new" && mv "$1.new" "$1"; }
double_byte() { { head -c $(($2 + 1)) "$1"; tail -c +$(($2 + 1)) "$1"; } >"$1.new" && mv "$1.new" "$1"; }
insert_byte() {
  { head -c "$2" "$1"; printf "\\$3"; tail -c +$(($2 + 1)) "$1"; } >"$1.new" && mv "$1.new" "$1"
}
set_byte() { printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# Lines $2 to $3 of file $1 deleted, or repeated right after themselves.
drop_lines() { sed -i "$2,$3d" "$1"; }
repeat_lines() {
  { head -n "$3" "$1"; sed -n "$2,$3p" "$1"; tail -n +$(($3 + 1)) "$1"; } >"$1.new" && mv "$1.new" "$1"
}

# Line $2 of file $1 as a line reaches the repairs: without its CR.
line_of() { sed -n "$2p" "$1" | tr -d '\r'; }

# Writes corpus file $2 of target $1 from standard input.
seed() { mkdir -p "$corpus/$1" && cat >"$corpus/$1/$2"; }

# A decode_fuzz input: option byte $1 (octal), then file arguments "SUFFIX=PATH" ("L01=x/R.L01").
pack() {
  local options=$1 first=1
  shift
  printf "\\$options"
  for layout in "$@"; do
    [ $first -eq 1 ] || printf '@@%s\n' "${layout%%=*}"
    first=0
    cat "${layout#*=}"
  done
}

# ---- the data files

# The data file that request_fuzz lays beside every request: 3000 bytes of text, dated
# 2024-03-15 10:20:30 local time.
text_data() {
  yes 'The quick brown fox jumps over the lazy dog 0123456789' | head -c 3000 >"$1/REPORT.TXT" || true
  touch -d '2024-03-15 10:20:30' "$1/REPORT.TXT"
}
# A binary data file: every byte value, 700 bytes (10 lines, the last of 52 bytes).
binary_data() {
  local i
  for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$1/all.bin"
  for i in $(seq 1 64); do cat "$1/all.bin"; done >"$1/all64.bin"
  head -c "${2:-700}" "$1/all64.bin" >"$1/REPORT.TXT"
  rm "$1/all.bin" "$1/all64.bin"
  touch -d '2024-01-02 03:04:06' "$1/REPORT.TXT"
}

rm -rf "$corpus"
mkdir -p "$corpus"

# One part of 10 lines, and three parts of 10, 10 and 8 lines.
one=$work/one && mkdir "$one" && binary_data "$one" && run "$one" REPORT.TXT
parts=$work/parts && mkdir "$parts" && binary_data "$parts" 2000 && run "$parts" REPORT.TXT -s 10
# 3000 bytes of text in five parts of 10 lines (the last of 2).
text=$work/text && mkdir "$text" && text_data "$text" && run "$text" REPORT.TXT -s 10

# ---- line_fuzz: single lines as the line source hands them to the repairs (no CR)

l01=$one/REPORT.L01
line_of "$l01" 3 >"$work/data.line"
data_line=$work/data.line
line_of "$l01" 1 | seed line_fuzz header_line
line_of "$l01" 12 | seed line_fuzz trailer_line
seed line_fuzz data_line <"$data_line"
printf -- '-e:\n' | seed line_fuzz end_line
line_of "$l01" 1 | head -c 76 | { cat; echo; } | seed line_fuzz header_without_check
for column in 0 40 75 77; do
  cp "$data_line" "$work/l" && drop_byte "$work/l" "$column" && seed line_fuzz "missing_byte_$column" <"$work/l"
done
for column in 10 77; do
  cp "$data_line" "$work/l" && double_byte "$work/l" "$column" && seed line_fuzz "duplicate_byte_$column" <"$work/l"
done
for column in 0 78 79; do
  cp "$data_line" "$work/l" && insert_byte "$work/l" "$column" 101 && seed line_fuzz "random_byte_$column" <"$work/l"
done
cp "$data_line" "$work/l" && set_byte "$work/l" 8 377 && seed line_fuzz bit_error_content <"$work/l"
cp "$data_line" "$work/l" && set_byte "$work/l" 77 040 && seed line_fuzz bit_error_check <"$work/l"
line_of "$l01" 1 >"$work/l" && set_byte "$work/l" 0 052 && seed line_fuzz star_in_column_0 <"$work/l"
{ line_of "$l01" 4 | head -c 79; line_of "$l01" 5 | head -c 79; echo; } | seed line_fuzz long_line

# ---- header_fuzz: whole files, as the header search meets them

seed header_fuzz one_part <"$l01"
seed header_fuzz second_part <"$parts/REPORT.L02"
tr -d '\r' <"$l01" | seed header_fuzz lf_line_ends
{ for i in $(seq 1 10); do echo "X-Mail-Header-$i: forwarded by the mailbox"; done; cat "$l01"; } |
  seed header_fuzz after_mail_headers
{ for i in $(seq 1 19); do echo "line $i"; done; cat "$l01"; } | seed header_fuzz header_on_line_20
{ for i in $(seq 1 20); do echo "line $i"; done; cat "$l01"; } | seed header_fuzz header_on_line_21
{ printf '%0100d\n' 0; printf '%0200d\n' 0; cat "$l01"; } | seed header_fuzz after_long_lines
{ for i in $(seq 1 60); do echo "Received: from relay $i"; done; cat "$l01"; } |
  seed header_fuzz after_60_mail_header_lines
{ for i in $(seq 1 25); do echo "line $i"; done; sed -n 3p "$l01"; cat "$l01"; } |
  seed header_fuzz data_line_before_a_late_header
{ line_of "$l01" 1 | head -c 76; echo; tail -n +2 "$l01"; } | seed header_fuzz header_without_check

# ---- request_fuzz and decode_fuzz: request files and the decoding runs that make them

# Damages the text sequence in a copy and decodes it: the request file lands in $1.
decode_damaged() {
  local dir=$1
  shift
  mkdir "$dir" && cp "$text"/REPORT.L0? "$dir/" && (cd "$dir" && "$@") && run "$dir" REPORT.L01
}
decode_damaged "$work/gap1" drop_lines REPORT.L01 4 5
decode_damaged "$work/gap_single" drop_lines REPORT.L02 6 6
decode_damaged "$work/gap_end" rm REPORT.L05
decode_damaged "$work/gap6" sh -c 'sed -i "3d;6d;9d" REPORT.L01 && sed -i "4d;8d" REPORT.L03 &&
  sed -i "3d" REPORT.L04'
for case in gap1 gap_single gap_end gap6; do
  [ -s "$work/$case/REPORT.ERR" ] || { echo "no request file for $case" >&2; exit 1; }
done
seed header_fuzz request_file <"$work/gap6/REPORT.ERR"

{ printf '\000'; cat "$work/gap1/REPORT.ERR"; } | seed request_fuzz one_gap
{ printf '\001'; cat "$work/gap1/REPORT.ERR"; } | seed request_fuzz one_gap_sealed
{ printf '\002'; cat "$work/gap1/REPORT.ERR"; } | seed request_fuzz data_in_directory
{ printf '\004'; cat "$work/gap_single/REPORT.ERR"; } | seed request_fuzz single_line_gap
{ printf '\000'; cat "$work/gap_end/REPORT.ERR"; } | seed request_fuzz gap_to_end
{ printf '\000'; cat "$work/gap6/REPORT.ERR"; } | seed request_fuzz six_gaps
{ printf '\001'; cat "$work/gap6/REPORT.ERR"; } | seed request_fuzz six_gaps_sealed
cp "$work/gap6/REPORT.ERR" "$work/bad.ERR" && set_byte "$work/bad.ERR" "$(offset "$work/bad.ERR" 3 20)" 061
{ printf '\000'; cat "$work/bad.ERR"; } | seed request_fuzz damaged_request_line
{ printf '\001'; echo "From: receiver"; echo; cat "$work/gap1/REPORT.ERR"; } |
  seed request_fuzz after_mail_headers

# The correction files that answer two of the requests, decoded beside the damaged sequence.
for case in gap1 gap6; do
  cp "$text/REPORT.TXT" "$work/$case/" && touch -d '2024-03-15 10:20:30' "$work/$case/REPORT.TXT"
  run "$work/$case" REPORT.ERR
  [ -s "$work/$case/REPORT.C01" ] || { echo "no correction file for $case" >&2; exit 1; }
done
seed header_fuzz correction_file <"$work/gap6/REPORT.C01"
rm -f "$work/gap6/REPORT.ERR" "$work/gap6/REPORT.TXT"
run "$work/gap6" REPORT.C01 -m
[ -s "$work/gap6/REPORT.L00" ] && seed header_fuzz merge_file <"$work/gap6/REPORT.L00"

g=$work/gap1
pack 010 L01="$g/REPORT.L01" C01="$g/REPORT.C01" L02="$g/REPORT.L02" L03="$g/REPORT.L03" \
  L04="$g/REPORT.L04" L05="$g/REPORT.L05" | seed decode_fuzz with_correction
pack 011 L01="$g/REPORT.L01" C01="$g/REPORT.C01" L02="$g/REPORT.L02" L03="$g/REPORT.L03" \
  L04="$g/REPORT.L04" L05="$g/REPORT.L05" | seed decode_fuzz merge_with_correction
pack 000 L01="$g/REPORT.L01" L02="$g/REPORT.L02" | seed decode_fuzz gap_then_end

# One source, clean and damaged.
p=$parts
pack 000 L01="$one/REPORT.L01" | seed decode_fuzz one_part
pack 040 L01="$one/REPORT.L01" | seed decode_fuzz one_part_terminal
tr -d '\r' <"$one/REPORT.L01" >"$work/lf.L01" && pack 000 L01="$work/lf.L01" | seed decode_fuzz lf_line_ends
pack 020 L01="$p/REPORT.L01" L02="$p/REPORT.L02" L03="$p/REPORT.L03" | seed decode_fuzz three_parts_small_buffers
pack 006 L01="$p/REPORT.L01" L02="$p/REPORT.L02" L03="$p/REPORT.L03" | seed decode_fuzz three_parts_sealed
pack 000 L01="$p/REPORT.L01" L03="$p/REPORT.L03" | seed decode_fuzz missing_middle_part

d=$work/damaged && mkdir "$d" && cp "$p"/REPORT.L0? "$d/"
drop_byte "$d/REPORT.L01" "$(offset "$d/REPORT.L01" 3 30)"
double_byte "$d/REPORT.L02" "$(offset "$d/REPORT.L02" 2 12)"
insert_byte "$d/REPORT.L02" "$(offset "$d/REPORT.L02" 4 0)" 132
set_byte "$d/REPORT.L01" "$(offset "$d/REPORT.L01" 5 20)" 041
repeat_lines "$d/REPORT.L03" 2 2
drop_byte "$d/REPORT.L03" "$(offset "$d/REPORT.L03" 3 5)" && drop_byte "$d/REPORT.L03" "$(offset "$d/REPORT.L03" 3 5)"
pack 010 L01="$d/REPORT.L01" L02="$d/REPORT.L02" L03="$d/REPORT.L03" | seed decode_fuzz damaged_characters
pack 000 L01="$d/REPORT.L01" L02="$d/REPORT.L02" L03="$d/REPORT.L03" | seed decode_fuzz damaged_without_table

s=$work/starred && mkdir "$s" && cp "$one/REPORT.L01" "$s/"
set_byte "$s/REPORT.L01" "$(offset "$s/REPORT.L01" 13 0)" 052
set_byte "$s/REPORT.L01" "$(offset "$s/REPORT.L01" 14 0)" 052
repeat_lines "$s/REPORT.L01" 6 8
pack 000 L01="$s/REPORT.L01" | seed decode_fuzz starred_end_lines_and_repeats

h=$work/headerless && mkdir "$h" && cp "$one/REPORT.L01" "$h/" && drop_lines "$h/REPORT.L01" 1 1
pack 000 L01="$h/REPORT.L01" | seed decode_fuzz no_header
{ line_of "$one/REPORT.L01" 1 | head -c 76; echo; tail -n +2 "$one/REPORT.L01"; } >"$work/short.L01"
pack 000 L01="$work/short.L01" | seed decode_fuzz header_without_check

# A secondary source of another data file.
o=$work/other && mkdir "$o" && binary_data "$o" 300 && mv "$o/REPORT.TXT" "$o/OTHER.TXT" && run "$o" OTHER.TXT
pack 000 L01="$one/REPORT.L01" C01="$o/OTHER.L01" | seed decode_fuzz secondary_of_another_file

# Parts through mail paths, made by the tools that do it (the quoted-printable of a mail client
# by the target's own option, 0200; 0100 converts to UTF-8 from Latin-1 there).
mp=$work/mailpath && mkdir "$mp"
through() {  # name, filter command: the three parts through it
  local k
  for k in 1 2 3; do sh -c "$2" <"$p/REPORT.L0$k" >"$mp/$1.L0$k"; done
}
through latin1 'iconv -f ISO-8859-1 -t UTF-8'
through cp437 'iconv -f CP437 -t UTF-8'
through quoted "sed 's/^/> /'"
through wrapped72 'fold -w 72'
through wrapped76 'fold -w 76'
through marked "printf '\357\273\277'; cat"
through doubled "sed 's/\r\$/\r\r/'"
through headed 'for i in $(seq 30); do echo "Received: from relay$i"; done; echo; cat'
through seven "tr '\200-\377' '\000-\177'"
for case in latin1 cp437 quoted wrapped72 wrapped76 marked doubled headed seven; do
  pack 000 L01="$mp/$case.L01" L02="$mp/$case.L02" L03="$mp/$case.L03" | seed decode_fuzz "mail_path_$case"
done
cat "$p/REPORT.L01" "$p/REPORT.L02" >"$mp/two.L01"
pack 000 L01="$mp/two.L01" L03="$p/REPORT.L03" | seed decode_fuzz two_parts_in_one_file
cat "$p/REPORT.L01" "$p/REPORT.L03" >"$mp/ahead.L01"
pack 000 L01="$mp/ahead.L01" L02="$p/REPORT.L02" | seed decode_fuzz later_part_in_an_earlier_file
cat "$p/REPORT.L01" "$p/REPORT.L03" "$p/REPORT.L02" >"$mp/order.L01"
pack 200 L01="$mp/order.L01" | seed decode_fuzz parts_out_of_order_in_one_file
pack 100 L01="$p/REPORT.L01" L02="$p/REPORT.L02" L03="$p/REPORT.L03" | seed decode_fuzz utf8_option
pack 306 L01="$p/REPORT.L01" L02="$p/REPORT.L02" L03="$p/REPORT.L03" | seed decode_fuzz utf8_quoted_sealed
pack 200 L01="$d/REPORT.L01" L02="$d/REPORT.L02" L03="$d/REPORT.L03" | seed decode_fuzz quoted_damaged

# Twenty gaps: every third of 60 lines lost (the two lines between re-enter the sequence).
m=$work/many && mkdir "$m" && binary_data "$m" 4320 && run "$m" REPORT.TXT -s 60
sed -i "4~3d" "$m/REPORT.L01"
pack 000 L01="$m/REPORT.L01" | seed decode_fuzz twenty_gaps

# ---- decode_fuzz with recovery files: transfers encoded with -r, lost parts and lines, recovery
# files of another transfer, of the same name, date and size with other bytes, and forged
# manifests (sealed by the option 002 so that the forgery passes the line checks)

# 1440 bytes (20 data lines) in two parts of 10 with -r 50: ten recovery lines in REPORT.R01.
rec=$work/rec && mkdir "$rec" && binary_data "$rec" 1440 && run "$rec" REPORT.TXT -s 10 -r 50
# 30 data lines at -r 50 and at -r 40: REPORT.R01 and REPORT.R02 of each.
rec3=$work/rec3 && mkdir "$rec3" && binary_data "$rec3" 2160 && run "$rec3" REPORT.TXT -s 10 -r 50
rec4=$work/rec4 && mkdir "$rec4" && binary_data "$rec4" 2160 && run "$rec4" REPORT.TXT -s 10 -r 40
# The same name, date and size with other bytes.
same=$work/same && mkdir "$same"
yes 'another file of the same name, date and size' | head -c 1440 >"$same/REPORT.TXT" || true
touch -d '2024-01-02 03:04:06' "$same/REPORT.TXT" && run "$same" REPORT.TXT -s 10 -r 50
# 244 data lines in one part with -r 5: 257 positions, so two stripes (larger than the fuzzer's
# inputs: the replay reads it whole).
wide=$work/wide && mkdir "$wide" && binary_data "$wide" 16384 &&
  { cat "$wide/REPORT.TXT"; head -c 1184 "$wide/REPORT.TXT"; } >"$wide/R" && mv "$wide/R" "$wide/REPORT.TXT" &&
  touch -d '2024-01-02 03:04:06' "$wide/REPORT.TXT" && run "$wide" REPORT.TXT -s 255 -r 5
for f in "$rec/REPORT.R01" "$rec3/REPORT.R02" "$rec4/REPORT.R02" "$same/REPORT.R01" "$wide/REPORT.R01"; do
  [ -s "$f" ] || { echo "no recovery file $f" >&2; exit 1; }
done
grep -q 'S=0002' "$wide/REPORT.R01" || { echo "the wide transfer has not two stripes" >&2; exit 1; }

pack 010 L01="$rec/REPORT.L01" L02="$rec/REPORT.L02" R01="$rec/REPORT.R01" | seed decode_fuzz recovery_nothing_lost
pack 010 L01="$rec/REPORT.L01" R01="$rec/REPORT.R01" | seed decode_fuzz recovery_lost_part
pack 016 L01="$rec/REPORT.L01" R01="$rec/REPORT.R01" | seed decode_fuzz recovery_lost_part_sealed
sc=$work/scattered && mkdir "$sc" && cp "$rec"/REPORT.L0? "$rec/REPORT.R01" "$sc/"
drop_lines "$sc/REPORT.L01" 3 3 && drop_lines "$sc/REPORT.L01" 7 8 && drop_lines "$sc/REPORT.L02" 5 6 &&
  drop_lines "$sc/REPORT.R01" 6 7
set_byte "$sc/REPORT.R01" "$(offset "$sc/REPORT.R01" 8 30)" 041
pack 010 L01="$sc/REPORT.L01" L02="$sc/REPORT.L02" R01="$sc/REPORT.R01" | seed decode_fuzz recovery_scattered_lines
bc=$work/beyond && mkdir "$bc" && cp "$rec/REPORT.L01" "$rec/REPORT.R01" "$bc/"
drop_lines "$bc/REPORT.L01" 4 5 && drop_lines "$bc/REPORT.R01" 9 11
pack 010 L01="$bc/REPORT.L01" R01="$bc/REPORT.R01" | seed decode_fuzz recovery_beyond_capacity
pack 010 L01="$rec/REPORT.L01" R01="$o/OTHER.L01" | seed decode_fuzz recovery_file_of_a_part
pack 010 L01="$rec/REPORT.L01" R01="$rec3/REPORT.R01" | seed decode_fuzz recovery_of_another_transfer
pack 010 L01="$rec/REPORT.L01" L02="$rec/REPORT.L02" R01="$same/REPORT.R01" |
  seed decode_fuzz recovery_same_version_other_bytes
pack 010 L01="$rec3/REPORT.L01" L02="$rec3/REPORT.L02" L03="$rec3/REPORT.L03" R01="$rec3/REPORT.R01" \
  R02="$rec4/REPORT.R02" | seed decode_fuzz recovery_files_of_two_percents
pack 010 L01="$rec3/REPORT.L01" L03="$rec3/REPORT.L03" R01="$rec3/REPORT.R01" R02="$rec3/REPORT.R02" |
  seed decode_fuzz recovery_two_files_lost_part
fm=$work/forged && mkdir "$fm" && cp "$rec/REPORT.R01" "$fm/"
sed -i 's/N=0000020 M=0000010 S=0001 R=50/N=9999999 M=9999999 S=9999 R=99/' "$fm/REPORT.R01"
grep -q 'N=9999999' "$fm/REPORT.R01" || { echo "the manifest was not forged" >&2; exit 1; }
pack 012 L01="$rec/REPORT.L01" R01="$fm/REPORT.R01" | seed decode_fuzz recovery_forged_parameters
cp "$rec/REPORT.R01" "$fm/D.R01" && sed -i '3s/SHA256 0/SHA256 1/;t;3s/SHA256 ./SHA256 0/' "$fm/D.R01"
cmp -s "$rec/REPORT.R01" "$fm/D.R01" && { echo "the digest was not forged" >&2; exit 1; }
pack 012 L01="$rec/REPORT.L01" L02="$rec/REPORT.L02" R01="$fm/D.R01" | seed decode_fuzz recovery_forged_digest
w=$work/wide_lost && mkdir "$w" && cp "$wide/REPORT.L01" "$wide/REPORT.R01" "$w/"
drop_lines "$w/REPORT.L01" 100 111
pack 010 L01="$w/REPORT.L01" R01="$w/REPORT.R01" | seed decode_fuzz recovery_two_stripes

# ---- decode_fuzz: files run together across a lost boundary ("@@Jab": the file before loses its
# last a lines, the one joined its first b), files saved under the names of others

# Part 1 without its last 4 data lines, trailer and end lines, run into part 2 without its header.
{ pack 000 L01="$p/REPORT.L01"; printf '@@J81\n'; cat "$p/REPORT.L02"; printf '@@L03\n'
  cat "$p/REPORT.L03"; } | seed decode_fuzz boundary_lost_between_parts
# The same beside the recovery file, and a recovery file run into the part before it.
{ pack 010 L01="$rec/REPORT.L01" R01="$rec/REPORT.R01"; printf '@@L02\n'; head -n 6 "$rec/REPORT.L02"
  printf '@@J41\n'; cat "$rec/REPORT.R01"; } | seed decode_fuzz recovery_file_run_into_a_part
{ pack 010 L01="$rec/REPORT.L01"; printf '@@J61\n'; cat "$rec/REPORT.L02"; printf '@@R01\n'
  cat "$rec/REPORT.R01"; } | seed decode_fuzz boundary_lost_beside_recovery
# A recovery file without its header, and one with it, saved as the lost part; a later part so.
tail -n +2 "$rec/REPORT.R01" >"$work/headless.R01"
pack 010 L01="$rec/REPORT.L01" L02="$work/headless.R01" | seed decode_fuzz headless_recovery_as_part
pack 010 L01="$rec3/REPORT.L01" L02="$rec3/REPORT.R02" L03="$rec3/REPORT.L03" R01="$rec3/REPORT.R01" |
  seed decode_fuzz recovery_file_as_part
pack 000 L01="$p/REPORT.L01" L02="$p/REPORT.L03" L03="$p/REPORT.L03" | seed decode_fuzz later_part_as_part
# Recovery files that do not fit the parts: another file's without its digest lines, and two
# whose digests disagree, with lines lost.
grep -av 'SHA256' "$same/REPORT.R01" >"$work/nodigest.R01" || true
cp "$rec/REPORT.L01" "$work/lost.L01" && drop_lines "$work/lost.L01" 3 4
pack 010 L01="$work/lost.L01" L02="$rec/REPORT.L02" R01="$work/nodigest.R01" |
  seed decode_fuzz stale_recovery_without_digest
cp "$rec3/REPORT.L01" "$work/lost3.L01" && drop_lines "$work/lost3.L01" 3 4
cp "$rec3/REPORT.R02" "$work/D.R02" && sed -i '3s/SHA256 0/SHA256 1/;t;3s/SHA256 ./SHA256 0/' "$work/D.R02"
cmp -s "$rec3/REPORT.R02" "$work/D.R02" && { echo "the digest was not changed" >&2; exit 1; }
pack 012 L01="$work/lost3.L01" L02="$rec3/REPORT.L02" L03="$rec3/REPORT.L03" R01="$rec3/REPORT.R01" \
  R02="$work/D.R02" | seed decode_fuzz recovery_digests_disagree

ls -l "$corpus"/*
