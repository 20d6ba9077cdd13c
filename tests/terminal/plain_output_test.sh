#!/usr/bin/env bash
# Output without a terminal stays clean: with standard output in a file, or TERM=dumb, not one
# escape byte reaches the file or the terminal, and the decode's panel is printed once as plain
# text with its final values. NO_COLOR=1 drops bright and blinking text but keeps the panel's
# cursor positioning.
# Usage: plain_output_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

tt_make_clean_report
final_panel=(
  "Decoding from:   REPORT.L04        Line:    30  of    30"
  ""
  ""
  " Line Corruptions ..   0  Line Gaps .............   1  Lines Skipped ....   0"
  " Line Repetitions ..   0  Missing Bytes Inserted    1  Duplicate Bytes ..   1"
  " Random Bytes Remvd:   1  Bit Errors Corrected ..   1  Bit Errors Uncorr.   0"
  " Errors Total ......   5"
)
panel_text=$(printf '%s\n' "${final_panel[@]}")

# expect_no_escape WHAT TEXT
expect_no_escape() {
  case "$2" in *$'\e'*) tt_fail "$1: holds an escape byte" ;; esac
}

# expect_panel_once WHAT TEXT: the panel rows, in one piece, exactly once.
expect_panel_once() {
  local count
  count=$(grep -cF -- "Decoding from:" <<<"$2")
  tt_expect_eq "$1: times the panel is printed" 1 "$count"
  case "$2" in *"$panel_text"*) ;; *) tt_fail "$1: the panel with its final values is missing" ;; esac
}

# Standard output in a file, standard error and the keyboard on the terminal.
for job in encode decode; do
  what="$job with standard output in a file"
  tt_clear_work
  if [ "$job" = encode ]; then
    cp "$TT_ROOT/clean/REPORT.TXT" "$TT_WORK/"
    arguments=(REPORT.TXT -s 10)
    expected=0
  else
    tt_damaged_copy "$TT_WORK"
    arguments=(REPORT)
    expected=1
  fi
  TT_RAW_LOG=1 TT_STDOUT="$TT_CTL/stdout.txt" tt_start 80 40 -- "${arguments[@]}"
  tt_expect_eq "$what: exit code" "$expected" "$(tt_exit_code)"
  out=$(cat "$TT_CTL/stdout.txt")
  expect_no_escape "$what: standard output" "$out"
  expect_no_escape "$what: what reached the terminal" "$(tt_raw_log)"
  case "$out" in *"KORVEX 1.02 - Line Check Encoding/Decoding"*) ;; *) tt_fail "$what: no banner" ;; esac
  [ "$job" = decode ] && expect_panel_once "$what" "$out"
  [ "$job" = encode ] && { grep -q "writing  'REPORT.L04'" <<<"$out" || tt_fail "$what: no progress"; }
done

# TERM=dumb: the screen is not cleared, nothing is positioned, the panel comes once at the end.
what="TERM=dumb"
tt_clear_work
tt_damaged_copy "$TT_WORK"
TT_RAW_LOG=1 TT_PRELUDE=3 tt_start 80 40 TERM=dumb -- REPORT
tt_expect_eq "$what: exit code" 1 "$(tt_exit_code)"
raw=$(tt_raw_log)
expect_no_escape "$what: what reached the terminal" "$raw"
tt_expect_eq "$what: row 1, written before the run" "text on the screen before the run 1" "$(tt_row 1)"
expect_panel_once "$what" "$(tt_screen)"
tt_expect_stty_restored "$what"

# NO_COLOR=1: no bright or blinking text, but the panel is drawn and updated in its cells.
what="NO_COLOR=1"
tt_clear_work
tt_damaged_copy "$TT_WORK"
TT_RAW_LOG=1 tt_start 80 40 NO_COLOR=1 -- REPORT
tt_expect_eq "$what: exit code" 1 "$(tt_exit_code)"
raw=$(tt_raw_log)
case "$raw" in *$'\e[1;5m'* | *$'\e[0m'* | *$'\e[5m'* | *$'\e[1m'*) tt_fail "$what: bright or blinking text" ;; esac
case "$raw" in *$'\e[11;50H'*) ;; *) tt_fail "$what: the Missing Bytes cell was not positioned" ;; esac
case "$raw" in *" * Attempting to reconstitute Missing Byte *"*) ;; *) tt_fail "$what: no missing-byte notice" ;; esac
tt_screen | grep -q 'Attempting' && tt_fail "$what: the missing-byte notice is still on the screen"
for i in "${!final_panel[@]}"; do
  tt_expect_eq "$what: row $((7 + i))" "${final_panel[$i]}" "$(tt_row $((7 + i)))"
done
tt_expect_stty_restored "$what"

tt_finish
