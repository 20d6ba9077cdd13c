#!/usr/bin/env bash
# Ctrl-C on a real terminal: at an overwrite prompt, in the middle of an encode of a large file
# and in the middle of a decode. Each ends with exit code 130 and the terminal settings as they
# were; the file being written and the temporary file are gone, finished parts and files the
# user declined to lose stay.
# Usage: interrupt_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY STOP_POINT_LIBRARY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"
shopt -s nullglob dotglob  # a pattern that matches nothing is nothing; hidden files count

# Names in $TT_WORK, hidden ones included, sorted, on one line.
files_left() { (cd "$TT_WORK" && echo $(ls -A)); }  # hidden ones too

# Ctrl-C while a prompt waits: the existing file stays as it was and nothing was created.
tt_make_text REPORT.TXT 1500
tt_encode_quietly REPORT.TXT -s 10
mkdir "$TT_ROOT/parts"
cp "$TT_WORK"/REPORT.L0? "$TT_ROOT/parts/"

# arguments | file asked about | files that must be left
prompt_cases=(
  "REPORT.TXT -s 10|REPORT.L01|REPORT.L01 REPORT.TXT"
  "REPORT|REPORT.TXT|REPORT.L01 REPORT.L02 REPORT.L03 REPORT.TXT"
)
for case in "${prompt_cases[@]}"; do
  IFS='|' read -r arguments asked expected_files <<<"$case"
  what="Ctrl-C at the prompt for $asked"
  tt_clear_work
  cp "$TT_ROOT/parts/REPORT.L01" "$TT_WORK/"
  [ "$asked" = REPORT.TXT ] && cp "$TT_ROOT"/parts/REPORT.L0? "$TT_WORK/"
  echo "the user's own $asked" >"$TT_WORK/$asked"
  [ "$asked" = REPORT.L01 ] && tt_make_text REPORT.TXT 1500
  # shellcheck disable=SC2086 # the arguments are words
  tt_start 80 40 -- $arguments
  tt_wait_screen "^   File '$asked' already exists, overwrite \\? \\[y/n\\]\$" || continue
  tt_wait_key_read || continue
  row=$(tt_row_of "^   File '$asked' already exists")
  tt_keys C-c
  tt_expect_eq "$what: exit code" 130 "$(tt_exit_code)"
  tt_expect_stty_restored "$what"
  tt_expect_eq "$what: $asked" "the user's own $asked" "$(cat "$TT_WORK/$asked")"
  tt_expect_eq "$what: files left" "$expected_files" "$(files_left)"
  # The line of the prompt is ended: the shell's next output starts on a row of its own.
  tt_expect_eq "$what: row after the prompt" "EXIT=130" "$(tt_row $((row + 1)))"
done

# Ctrl-C while a help page waits for its key.
what="Ctrl-C at a help page"
tt_clear_work
tt_start 80 40 -- -h
if tt_wait_screen '^  - Hit any key to continue -$' && tt_wait_key_read; then
  row=$(tt_row_of '^  - Hit any key to continue -$')
  tt_keys C-c
  tt_expect_eq "$what: exit code" 130 "$(tt_exit_code)"
  tt_expect_stty_restored "$what"
  tt_expect_eq "$what: row after the prompt" "EXIT=130" "$(tt_row $((row + 1)))"
fi

# Ctrl-C while a 9 MB file is encoded into parts of 8192 lines (16 parts): the run stops itself
# as soon as BIG.L02 has data (its first write to the second part file, which has no name until it
# is complete), so BIG.L01 is finished and a later part is being written.
what="Ctrl-C during an encode"
tt_clear_work
head -c 9000000 /dev/urandom >"$TT_WORK/BIG.BIN"
TT_STOP_AT='write #2' tt_start 80 40 -- BIG.BIN -s 8192
if tt_wait_program_stopped; then
  tt_interrupt_paused_program
  tt_expect_eq "$what: exit code" 130 "$(tt_exit_code)"
  tt_expect_stty_restored "$what"
  [ -e "$TT_WORK/BIG.L00" ] && tt_fail "$what: the temporary file BIG.L00 was left"
  [ -e "$TT_WORK/BIG.L01" ] || tt_fail "$what: the finished part BIG.L01 was deleted"
  [ -e "$TT_WORK/BIG.L10" ] && tt_fail "$what: the run was not interrupted"
  [ -e "$TT_WORK/BIG.L02" ] && tt_fail "$what: the part being written took its name"
  for hidden in "$TT_WORK"/.BIG.*; do
    [ -e "$hidden" ] && tt_fail "$what: ${hidden##*/} was left"
  done
  for part in "$TT_WORK"/BIG.L*; do
    tail -c 8 "$part" | cmp -s - <(printf '***END\r\n') || tt_fail "$what: ${part##*/} is incomplete"
  done
  [ -e "$TT_WORK/BIG.BIN" ] || tt_fail "$what: the file being encoded was deleted"
else
  tt_fail "$what: could not catch the run while it wrote BIG.L02"
fi

# Ctrl-C while the 16 parts are decoded: the run stops itself as soon as it has created its
# output file; neither the data file nor any temporary file may be left.
what="Ctrl-C during a decode"
rm -f "$TT_WORK"/BIG.L*
tt_encode_quietly BIG.BIN -s 8192
rm "$TT_WORK/BIG.BIN"
parts=$(files_left)
TT_STOP_AT='create *' tt_start 80 40 -- BIG
if tt_wait_program_stopped; then
  tt_interrupt_paused_program
  tt_expect_eq "$what: exit code" 130 "$(tt_exit_code)"
  tt_expect_stty_restored "$what"
  tt_expect_eq "$what: files left" "$parts" "$(files_left)"
else
  tt_fail "$what: could not catch the run while it wrote its output"
fi

tt_finish
