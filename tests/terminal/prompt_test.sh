#!/usr/bin/env bash
# The overwrite prompt answered by one key press on a real keyboard: y and Y overwrite, every
# other key (n, Enter, x, an arrow key, a letter outside ASCII) declines and leaves the file
# untouched; the key is not echoed, nothing of it is left for the shell, and the terminal
# settings come back. A question that nobody can see is declined; after Ctrl-Z and fg the key is
# still read without echo or Enter.
# Usage: prompt_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

tt_make_text REPORT.TXT 1500
prompt="   File 'REPORT.L01' already exists, overwrite ? [y/n]"
declined="Rename file or move it to another directory, then restart KORVEX"

# key as send-keys names it | exit code | answer shown
cases=(
  "y|0|yes"
  "Y|0|yes"
  "n|4|no"
  "Enter|4|no"
  "x|4|no"
  "Up|4|no"
  "ä|4|no"
)
for case in "${cases[@]}"; do
  IFS='|' read -r key expected answer <<<"$case"
  what="key $key"
  rm -f "$TT_WORK"/REPORT.L*
  echo "an old part file" >"$TT_WORK/REPORT.L01"
  TT_LEFTOVER=1 tt_start 80 40 -- REPORT.TXT -s 10
  tt_wait_screen "^${prompt//[][?.]/\\&}\$" || continue
  tt_wait_key_read || continue
  row=$(tt_row_of '^   File .REPORT\.L01. already exists')
  tt_keys "$key"
  tt_expect_eq "$what: exit code" "$expected" "$(tt_exit_code)"
  # No echo: the answer follows the prompt's bell and blank directly.
  tt_expect_eq "$what: prompt row" "$prompt   $answer" "$(tt_row "$row")"
  tt_wait_screen '^LEFT=' >/dev/null
  tt_expect_eq "$what: input left for the shell" "LEFT=" "$(tt_screen | grep '^LEFT=' | sed 's/ *$//')"
  if [ "$answer" = yes ]; then
    head -c 4 "$TT_WORK/REPORT.L01" | grep -q 'old' && tt_fail "$what: REPORT.L01 not overwritten"
    [ -e "$TT_WORK/REPORT.L02" ] || tt_fail "$what: the encode did not go on"
  else
    tt_expect_eq "$what: REPORT.L01" "an old part file" "$(cat "$TT_WORK/REPORT.L01")"
    tt_expect_eq "$what: row after the answer" "" "$(tt_row $((row + 1)))"
    tt_expect_eq "$what: message" "$declined" "$(tt_row $((row + 2)))"
    tt_expect_eq "$what: files left" "REPORT.L01 REPORT.TXT" "$(cd "$TT_WORK" && echo *)"
  fi
  tt_expect_stty_restored "$what"
done

# The question goes to a file while the keyboard is the terminal: nobody sees it, so the run
# does not wait for a key but declines at once.
what="question in a file"
rm -f "$TT_WORK"/REPORT.L*
echo "an old part file" >"$TT_WORK/REPORT.L01"
TT_STDERR="$TT_CTL/stderr.txt" tt_start 80 40 -- REPORT.TXT -s 10
tt_expect_eq "$what: exit code, no key pressed" 4 "$(tt_exit_code)"
tt_expect_eq "$what: REPORT.L01" "an old part file" "$(cat "$TT_WORK/REPORT.L01")"
grep -qF "$prompt "$'\a''  no' "$TT_CTL/stderr.txt" || tt_fail "$what: the file lacks question and answer"
tt_expect_stty_restored "$what"

# Ctrl-Z while the prompt waits, then fg: the shell has the terminal in its own settings while
# the program is stopped, and the program reads its key raw again once it goes on.
what="Ctrl-Z and fg at the prompt"
rm -f "$TT_WORK"/REPORT.L*
echo "an old part file" >"$TT_WORK/REPORT.L01"
tt_start_shell 80 40
tt_type "tt_record stty.before"
tt_type "clear; $(printf '%q' "$TT_KORVEX") REPORT.TXT -s 10"
if tt_wait_screen "^${prompt//[][?.]/\\&}\$" && tt_wait_key_read; then
  tt_keys C-z
  tt_wait_screen 'Stopped' &&
    tt_type "tt_record stty.stopped; fg"
  tt_wait_file "$TT_CTL/stty.stopped" &&
    tt_expect_eq "$what: terminal settings while stopped" "$(cat "$TT_CTL/stty.before")" \
      "$(cat "$TT_CTL/stty.stopped")"
  tt_wait_screen "^korvex|REPORT.TXT -s 10\$" >/dev/null
  # The key is pressed once the program has the terminal without line editing again.
  tt_wait_key_read || tt_fail "$what: after fg the program does not read its key without line editing"
  tt_keys y
  tt_wait_screen "^   File  'REPORT.TXT'  encoded\.\$" || true
  tt_type_exit_report
  tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
  tt_screen | grep -qx 'y' && tt_fail "$what: the key was echoed"
  head -c 4 "$TT_WORK/REPORT.L01" | grep -q 'old' && tt_fail "$what: REPORT.L01 not overwritten"
  tt_expect_stty_restored "$what"
fi

tt_finish
