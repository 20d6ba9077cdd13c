#!/usr/bin/env bash
# The statistics panel of decodes on a real screen: every value in its cell, the final messages
# below the panel where the cursor ends, the missing-byte notice gone, the "and:" row of a
# two-source run, values shown while the run goes on (Errors Total among them), and the same rows
# on an 80x24 and a 200x50 screen; on a smaller screen, and after a resize, the panel printed once
# at the end instead, on a narrower screen in rows that fit its width.
# Usage: panel_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY STOP_POINT_LIBRARY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

tt_make_clean_report
panel_rows_single=(
  "Decoding from:   REPORT.L04        Line:    30  of    30"
  ""
  ""
  " Line Corruptions ..   0  Line Gaps .............   1  Lines Skipped ....   0"
  " Line Repetitions ..   0  Missing Bytes Inserted    1  Duplicate Bytes ..   1"
  " Random Bytes Remvd:   1  Bit Errors Corrected ..   1  Bit Errors Uncorr.   0"
  " Errors Total ......   5"
  ""
  ""
  "'REPORT.TXT'  is not complete yet:  5  lines missing, in  REPORT.L03."
  "1  unrecoverable gap remains."
  ""
  "Retransmission Request File 'REPORT.ERR' generated."
  "Send  'REPORT.ERR'  to the sender, then decode again with its answer."
  "EXIT=1"
)

# expect_rows WHAT FIRST_ROW ROW_TEXT...: the screen from FIRST_ROW on, row by row.
expect_rows() {
  local what=$1 row=$2
  shift 2
  local text
  for text in "$@"; do
    tt_expect_eq "$what: row $row" "$text" "$(tt_row "$row")"
    row=$((row + 1))
  done
}

expect_banner_in_place() {  # WHAT
  tt_expect_eq "$1: banner's top edge in row 2" "╔" "$(tt_row 2 | cut -c1-3)"
  tt_expect_eq "$1: banner's bottom edge in row 5" "╚" "$(tt_row 5 | cut -c1-3)"
}

# One source with every kind of damage, on screens with room to spare and on 80x24, where the
# banner, the panel and the final messages must fit without scrolling.
for size in 80x40 80x24 200x50; do
  what="one source, $size"
  tt_clear_work
  tt_damaged_copy "$TT_WORK"
  TT_RAW_LOG=1 TT_PRELUDE=30 tt_start "${size%x*}" "${size#*x}" -- REPORT
  code=$(tt_exit_code)
  tt_expect_eq "$what: exit code" 1 "$code"
  expect_banner_in_place "$what"
  expect_rows "$what" 7 "${panel_rows_single[@]}"
  # EXIT= stands where the program left the cursor: column 1 of the row below the messages.
  tt_expect_eq "$what: cursor after the pane's EXIT line" "1 22" "$(tt_cursor)"
  tt_screen | grep -q 'Attempting' && tt_fail "$what: the missing-byte notice is still on the screen"
  raw=$(tt_raw_log)
  case "$raw" in
    *$'\e[1;5m\r * Attempting to reconstitute Missing Byte *\r'*) ;;
    *) tt_fail "$what: the missing-byte notice was not shown bright and blinking" ;;
  esac
  [ -f "$TT_WORK/REPORT.ERR" ] || tt_fail "$what: no request file"
  [ -e "$TT_WORK/REPORT.TXT" ] && tt_fail "$what: the incomplete data file was left"
  tt_expect_stty_restored "$what"
done

# Two sources: the damaged copy as REPORT.C01 to .C04 and a second copy REPORT.L01 to .L04 that
# lost the file lines 10 to 12. The secondary gives lines 10 to 21, the primary the rest.
what="two sources"
tt_clear_work
tt_damaged_copy "$TT_ROOT/second"
for n in 1 2 3 4; do
  mv "$TT_ROOT/second/REPORT.L0$n" "$TT_WORK/REPORT.C0$n"
  cp "$TT_ROOT/clean/REPORT.L0$n" "$TT_WORK/"
done
tt_damage '2,4d' "$TT_WORK/REPORT.L02"
tt_start 80 24 -- REPORT.C01
tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
expect_banner_in_place "$what"
expect_rows "$what" 7 \
  "Decoding from:   REPORT.L04        Line:    30  of    30" \
  "          and:   REPORT.C03        Line:    21" \
  "" \
  " Line Corruptions ..   0  Line Gaps .............   0  Lines Skipped ....   0" \
  " Line Repetitions ..   0  Missing Bytes Inserted    1  Duplicate Bytes ..   1" \
  " Random Bytes Remvd:   1  Bit Errors Corrected ..   1  Bit Errors Uncorr.   0" \
  " Errors Total ......   4" \
  "" \
  "   File 'REPORT.TXT' restored. No unrecoverable errors found." \
  "" \
  "EXIT=0"
cmp -s "$TT_ROOT/clean/REPORT.TXT" "$TT_WORK/REPORT.TXT" ||
  tt_fail "$what: REPORT.TXT not restored byte for byte"
tt_expect_stty_restored "$what"

# A name that does not fit 8.3: the notice about the name taken instead must not push the panel
# out of its cells.
what="name taken as 8.3"
tt_clear_work
for n in 1 2 3 4; do cp "$TT_ROOT/clean/REPORT.L0$n" "$TT_WORK/REPORTFI.L0$n"; done
tt_start 80 24 -- reportfile
tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
expect_banner_in_place "$what"
expect_rows "$what" 7 \
  "Decoding from:   REPORTFI.L04      Line:    30  of    30" \
  "" \
  "" \
  " Line Corruptions ..   0  Line Gaps .............   0  Lines Skipped ....   0" \
  " Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0" \
  " Random Bytes Remvd:   0  Bit Errors Corrected ..   0  Bit Errors Uncorr.   0" \
  " Errors Total ......   0"
tt_screen | grep -qx "Name  'reportfile'  does not fit 8.3 and is taken as  'REPORTFI'." ||
  tt_fail "$what: the notice about the name is not on the screen"

# While the run goes on: a file of 9999 lines in two parts, with 11 doubled characters in its
# first lines and one lost character after them. The run stops itself as soon as its output
# file has data (its first write to it), long before its end. The search for the lost character
# is the run's first, so its notice shows, and its end brings every changed cell up to date
# however short the run was until then: the total and the counters must be on the screen at the
# stop, not waiting in a buffer or for the next redraw, and the missing-byte notice already gone.
what="during the run"
tt_clear_work
tt_make_text LONG.TXT $((9999 * 72))
tt_encode_quietly LONG.TXT -s 8192
rm "$TT_WORK/LONG.TXT"
tt_damage '10,20s/^\(.\{40\}\)\(.\)/\1\2\2/' "$TT_WORK/LONG.L01"
tt_damage '32s/^\(.\{20\}\)./\1/' "$TT_WORK/LONG.L01"
TT_STOP_AT='write *' tt_start 80 24 -- LONG
if tt_wait_program_stopped; then
  tt_screen | grep -q 'EXIT=' && tt_fail "$what: the run ended before it could be looked at"
  tt_row 7 | grep -Eq '^Decoding from:   LONG\.L0[12]          Line:  [ 0-9]{4}  of  9998$' ||
    tt_fail "$what: total cell not shown: $(tt_row 7)"
  tt_expect_eq "$what: counter cells" \
    " Line Repetitions ..   0  Missing Bytes Inserted    1  Duplicate Bytes ..  11" "$(tt_row 11)"
  tt_expect_eq "$what: Errors Total, summed as the counters change" \
    " Errors Total ......  12" "$(tt_row 13)"
  tt_screen | grep -q 'Attempting' && tt_fail "$what: the missing-byte notice stays after its search"
  kill -CONT "$(cat "$TT_CTL/pid")"
else
  tt_fail "$what: could not catch the run while it wrote its output"
fi
tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
tt_expect_eq "$what: line cell at the end" \
  "Decoding from:   LONG.L02          Line:  9998  of  9998" "$(tt_row 7)"

# Line numbers of six digits: a file of 103,200 lines in parts of 8192. The line cell widens, and
# "of" and the last line move along instead of being overwritten.
what="six-digit line numbers"
tt_clear_work
head -c $((103200 * 72)) /dev/zero | tr '\0' 'k' >"$TT_WORK/BIG.TXT"
tt_encode_quietly BIG.TXT -s 8192
rm "$TT_WORK/BIG.TXT"
tt_start 80 24 -- BIG
tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
tt_expect_eq "$what: the primary's row" \
  "Decoding from:   BIG.L0D           Line:  103199  of  103199" "$(tt_row 7)"
tt_expect_eq "$what: the first counter row" \
  " Line Corruptions ..   0  Line Gaps .............   0  Lines Skipped ....   0" "$(tt_row 10)"

# The whole scrollback with wrapped rows joined, as the text was written.
joined_transcript() { tt_tmux capture-pane -p -J -S - -t "$TT_PANE"; }

# The whole scrollback as the screen shows it, a wrapped row as two.
transcript_rows() { tt_tmux capture-pane -p -S - -t "$TT_PANE"; }

panel_labels=("Decoding from:" "Line Corruptions" "Line Gaps" "Lines Skipped" "Line Repetitions"
  "Missing Bytes Inserted" "Duplicate Bytes" "Random Bytes Remvd" "Bit Errors Corrected"
  "Bit Errors Uncorr." "Errors Total")

# expect_narrow_panel WHAT COLUMNS ROW...: the final panel printed once, as the rows given, each
# shorter than the screen is wide, so that none wraps, and every label whole on one row.
expect_narrow_panel() {
  local what=$1 columns=$2
  shift 2
  local rows label row
  rows=$(transcript_rows)
  tt_expect_eq "$what: panels printed" 1 "$(grep -c '^Decoding from:' <<<"$rows")"
  for label in "${panel_labels[@]}"; do
    grep -qF -- "$label" <<<"$rows" || tt_fail "$what: label [$label] not whole on one row"
  done
  # The rows, from the first of the panel on, each as printed: none of them wrapped.
  local first
  first=$(grep -n -m 1 '^Decoding from:' <<<"$rows" | cut -d: -f1)
  local n=0
  for row in "$@"; do
    tt_expect_eq "$what: panel row $((n + 1))" "$row" "$(sed -n "$((first + n))p" <<<"$rows")"
    [ "${#row}" -lt "$columns" ] || tt_fail "$what: row [$row] fills the width"
    n=$((n + 1))
  done
}

# What the run says of its first parts (here the lost REPORT.L01, its header rebuilt) follows
# the panel instead of pushing it out of its rows.
what="lost first part, 80x40"
tt_clear_work
tt_damaged_copy "$TT_WORK"
rm "$TT_WORK/REPORT.L01"
tt_start 80 40 -- REPORT
tt_expect_eq "$what: exit code" 1 "$(tt_exit_code)"
expect_banner_in_place "$what"
tt_expect_eq "$what: the panel's first row" \
  "Decoding from:   REPORT.L04        Line:    30  of    30" "$(tt_row 7)"
tt_expect_eq "$what: Errors Total in its row" " Errors Total ......  " "$(tt_row 13 | cut -c1-22)"
tt_screen | sed -n '14,$p' | grep -qF "File  'REPORT.L01'  not found; its header rebuilt from the" ||
  tt_fail "$what: the rebuilt header is not said below the panel"

# A 60x15 screen is smaller than the panel: it is printed at the end, in rows of its width.
what="small screen, 60x15"
tt_clear_work
tt_damaged_copy "$TT_WORK"
TT_RAW_LOG=1 tt_start 60 15 -- REPORT
tt_expect_eq "$what: exit code" 1 "$(tt_exit_code)"
expect_narrow_panel "$what" 60 \
  "Decoding from: REPORT.L04  Line: 30 of 30" \
  "" \
  "Line Corruptions ......... 0  Line Gaps ................ 1" \
  "Lines Skipped ............ 0  Line Repetitions ......... 0" \
  "Missing Bytes Inserted ... 1  Duplicate Bytes .......... 1" \
  "Random Bytes Remvd ....... 1  Bit Errors Corrected ..... 1" \
  "Bit Errors Uncorr. ....... 0" \
  "Errors Total ............. 5" \
  "" \
  "" \
  "'REPORT.TXT'  is not complete yet:  5  lines missing, in" \
  "REPORT.L03." \
  "1  unrecoverable gap remains." \
  "" \
  "Retransmission Request File 'REPORT.ERR' generated." \
  "Send  'REPORT.ERR'  to the sender, then decode again with" \
  "its answer."
case "$(tt_raw_log)" in
  *$'\e7\e['*) tt_fail "$what: a panel cell was drawn in place" ;;
esac
[ -f "$TT_WORK/REPORT.ERR" ] || tt_fail "$what: no request file"

# A resize during the run: once the screen has another size, nothing more is drawn in place, and
# the panel is printed at the end, in rows of the new width. The run of "during the run" above,
# stopped as it starts to write its output, resized, and let go on.
what="resize during the run"
tt_clear_work
tt_make_text LONG.TXT $((9999 * 72))
tt_encode_quietly LONG.TXT -s 8192
rm "$TT_WORK/LONG.TXT"
tt_damage '10,20s/^\(.\{40\}\)\(.\)/\1\2\2/' "$TT_WORK/LONG.L01"
TT_STOP_AT='write *' tt_start 80 24 -- LONG
if tt_wait_program_stopped; then
  tt_tmux resize-window -t "$TT_PANE" -x 70 -y 22
  kill -CONT "$(cat "$TT_CTL/pid")"
  tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
  tt_expect_eq "$what: panels on the screen, the one drawn first and the plain one" 2 \
    "$(joined_transcript | grep -c '^Decoding from:')"
  rows=$(transcript_rows)
  first=$(grep -n '^Decoding from: ' <<<"$rows" | tail -n 1 | cut -d: -f1)
  n=0
  for row in \
    "Decoding from: LONG.L02  Line: 9998 of 9998" \
    "" \
    "Line Corruptions ......... 0  Line Gaps ................ 0" \
    "Lines Skipped ............ 0  Line Repetitions ......... 0" \
    "Missing Bytes Inserted ... 0  Duplicate Bytes ......... 11" \
    "Random Bytes Remvd ....... 0  Bit Errors Corrected ..... 0" \
    "Bit Errors Uncorr. ....... 0" \
    "Errors Total ............ 11"; do
    tt_expect_eq "$what: plain panel row $((n + 1))" "$row" "$(sed -n "$((first + n))p" <<<"$rows")"
    n=$((n + 1))
  done
else
  tt_fail "$what: could not catch the run while it wrote its output"
fi

tt_finish
