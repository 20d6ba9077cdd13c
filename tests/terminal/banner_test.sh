#!/usr/bin/env bash
# The banner's box on a real screen: double-line box characters in a UTF-8 locale, + = | in the
# C locale, 79 columns wide on rows 2 to 5 after the screen is cleared, and the usage corners.
# Usage: banner_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

title='     KORVEX 1.02 - Line Check Encoding/Decoding with Error Detection and     '
subtitle='  Correction of all One-Byte-Errors                                          '

# repeat TEXT COUNT
repeat() {
  local out="" i
  for ((i = 0; i < $2; i++)); do out+=$1; done
  printf '%s' "$out"
}

# locale | top-left top-right bottom-left bottom-right horizontal vertical | usage corners
cases=(
  "C.UTF-8|╔|╗|╚|╝|═|║|┐|┘"
  "C|+|+|+|+|=|||+|+"
)
for case in "${cases[@]}"; do
  IFS='|' read -r locale tl tr bl br h v ur lr <<<"$case"
  [ "$locale" = C ] && v='|' ur='+' lr='+'  # "|" is also the separator of the table above
  # Lines on the screen before the run, which clearing the screen must remove.
  TT_PRELUDE=30 tt_start 80 40 "LANG=$locale" -- # no argument: banner and usage screen
  tt_wait_screen 'EXIT=[0-9]+$' || continue

  tt_expect_eq "$locale: row 1" "" "$(tt_row 1)"
  tt_expect_eq "$locale: top edge" "$tl$(repeat "$h" 77)$tr" "$(tt_row 2)"
  tt_expect_eq "$locale: title row" "$v$title$v" "$(tt_row 3)"
  tt_expect_eq "$locale: subtitle row" "$v$subtitle$v" "$(tt_row 4)"
  tt_expect_eq "$locale: bottom edge" "$bl$(repeat "$h" 77)$br" "$(tt_row 5)"
  tt_expect_eq "$locale: row 6" "" "$(tt_row 6)"
  tt_expect_eq "$locale: first usage row" \
    " Usage: korvex [options] FILE [options]" "$(tt_row 7)"
  tt_expect_eq "$locale: upper corner of the usage screen" \
    "        korvex filename[.L01]  $ur: [recombine,] decode, [correct,] & generate" "$(tt_row 8)"
  tt_expect_eq "$locale: lower corner of the usage screen" \
    "        korvex filename.C01    $lr       filename.ERR  in case of errors" "$(tt_row 9)"
  # Every box row is 79 characters wide on the screen, whatever bytes stand for them.
  for row in 2 3 4 5; do
    width=$(printf '%s' "$(tt_row "$row")" | LC_ALL=C.UTF-8 wc -m)
    tt_expect_eq "$locale: width of row $row" 79 "$width"
  done
  # The usage text ends with a line break: the shell's prompt starts on the next row, and no
  # empty row stands between.
  last=$(tt_row_of '^For additional')
  tt_expect_eq "$locale: last usage row" "For additional help information enter   'korvex -h'" \
    "$(tt_row "$last")"
  tt_expect_eq "$locale: row after the usage text" "EXIT=0" "$(tt_row $((last + 1)))"
  tt_screen | grep -q 'before the run' && tt_fail "$locale: the screen was not cleared"
  tt_expect_stty_restored "$locale"
done

tt_finish
