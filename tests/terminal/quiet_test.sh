#!/usr/bin/env bash
# --quiet and --force on a real screen: no screen clearing, no banner, no panel, no progress and
# not one escape byte; below what was on the screen only the messages and the job's result
# line. With --force an existing first part is replaced without a question or a key.
# Usage: quiet_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

tt_make_clean_report
prelude=(
  "text on the screen before the run 1"
  "text on the screen before the run 2"
  "text on the screen before the run 3"
)

# expect_screen WHAT ROW_TEXT...: the screen from row 1 on, row by row, then nothing.
expect_screen() {
  local what=$1 row=1
  shift
  local text
  for text in "$@"; do
    tt_expect_eq "$what: row $row" "$text" "$(tt_row "$row")"
    row=$((row + 1))
  done
  tt_expect_eq "$what: row $row" "" "$(tt_row "$row")"
}

expect_no_escape() {  # WHAT TEXT
  case "$2" in *$'\e'*) tt_fail "$1: holds an escape byte" ;; esac
}

# A decode with every kind of repair and one gap, which would show the panel and the
# missing-byte notice.
what="quiet decode"
tt_clear_work
tt_damaged_copy "$TT_WORK"
TT_RAW_LOG=1 TT_PRELUDE=3 tt_start 80 24 -- --quiet REPORT
tt_expect_eq "$what: exit code" 1 "$(tt_exit_code)"
expect_screen "$what" "${prelude[@]}" \
  "" \
  "'REPORT.TXT'  is not complete yet:  5  lines missing, in  REPORT.L03." \
  "1  unrecoverable gap remains." \
  "" \
  "Retransmission Request File 'REPORT.ERR' generated." \
  "Send  'REPORT.ERR'  to the sender, then decode again with its answer." \
  "EXIT=1"
expect_no_escape "$what: what reached the terminal" "$(tt_raw_log)"
[ -f "$TT_WORK/REPORT.ERR" ] || tt_fail "$what: no request file"
tt_expect_stty_restored "$what"

# An encode over an existing first part, with --force after the name.
what="quiet encode with --force"
tt_clear_work
cp "$TT_ROOT/clean/REPORT.TXT" "$TT_WORK/"
echo "an old part file" >"$TT_WORK/REPORT.L01"
TT_RAW_LOG=1 TT_PRELUDE=3 tt_start 80 24 -- --quiet REPORT.TXT -s 10 --force
tt_expect_eq "$what: exit code, no key pressed" 0 "$(tt_exit_code)"
expect_screen "$what" "${prelude[@]}" "   File  'REPORT.TXT'  encoded." \
  "   Send 4 parts REPORT.L01 to REPORT.L04, 990 bytes each at most." "EXIT=0"
expect_no_escape "$what: what reached the terminal" "$(tt_raw_log)"
grep -q 'an old part file' "$TT_WORK/REPORT.L01" && tt_fail "$what: REPORT.L01 not replaced"
tt_expect_eq "$what: files" "REPORT.L01 REPORT.L02 REPORT.L03 REPORT.L04 REPORT.TXT" \
  "$(cd "$TT_WORK" && echo *)"
tt_expect_stty_restored "$what"

tt_finish
