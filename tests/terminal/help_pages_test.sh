#!/usr/bin/env bash
# The five help pages paged by key presses on an 80x24 screen: each page waits with its prompt
# and the cursor after it, the page's first line (and for the first page the banner) still on
# the screen; after a key the next page starts over the prompt, which leaves no trace; after the
# fifth page the program ends with 0. Pages written to a file run on without waiting.
# Usage: help_pages_test.sh KORVEX_EXECUTABLE TABLE_DIRECTORY
# shellcheck source=tmux_harness.sh source-path=SCRIPTDIR
. "$(dirname "$0")/tmux_harness.sh"
tt_init "$@"

prompt="  - Hit any key to continue -"
first_lines=(
  "   Line Check Encoding/Decoding with Error Detection and Correction"
  "Program execution is controlled by the extension name, the following of"
  "If the errors of the two sources do not overlap, decoding succeeds."
  "Options, before or after the file name, in any order, in either case:"
  "Temporary Restrictions:"
)
keys=(x Enter Space Up)  # any key turns the page; an arrow key sends three bytes

escape() { printf '%s' "$1" | sed 's/[][\.*^$?+(){}|/]/\\&/g'; }

tt_start 80 24 -- -h
for page in 0 1 2 3; do
  what="page $((page + 1))"
  tt_wait_screen "^$(escape "$prompt")\$" || break
  # The cursor waits right after the prompt, on the screen's lowest row in use.
  row=$(tt_row_of "^$(escape "$prompt")\$")
  tt_expect_eq "$what: cursor after the prompt" "$((${#prompt} + 1)) $row" "$(tt_cursor)"
  tt_screen | grep -qxF -- "${first_lines[$page]}" ||
    tt_fail "$what: its first line scrolled off before the prompt"
  # The first page and the banner above it fit the screen together.
  [ "$page" = 0 ] && tt_expect_eq "$what: banner's top edge in row 2" "╔" "$(tt_row 2 | cut -c1-3)"
  tt_wait_key_read || break
  tt_keys "${keys[$page]}"
  tt_wait_screen "^$(escape "${first_lines[$page + 1]}")\$" || break
done
tt_expect_eq "exit code after the fifth page" 0 "$(tt_exit_code)"

# Each page follows the blank line that ends the one before, where its prompt stood.
text=$(tt_transcript)
tt_expect_eq "prompts left in the transcript" 0 "$(grep -cF -- "$prompt" <<<"$text")"
for page in 1 2 3 4; do
  line=$(grep -nxF -- "${first_lines[$page]}" <<<"$text" | cut -d: -f1)
  tt_expect_eq "page $((page + 1)): times its first line appears" 1 "$(grep -cxF -- "${first_lines[$page]}" <<<"$text")"
  [ -n "$line" ] && tt_expect_eq "page $((page + 1)): line above its first line" "" \
    "$(sed -n "$((line - 1))p" <<<"$text")"
done
tt_expect_stty_restored "help pages"

# q at a prompt: the pages end there; the prompt's row is wiped and the shell goes on in it,
# right after the blank line that ends the page.
for case in "1 q" "3 Q"; do
  read -r prompts key <<<"$case"
  what="$key at prompt $prompts"
  tt_start 80 24 -- -h
  for ((page = 0; page < prompts; page++)); do
    tt_wait_screen "^$(escape "$prompt")\$" || break
    tt_wait_key_read || break
    ((page + 1 < prompts)) && tt_keys x && tt_wait_screen "^$(escape "${first_lines[$page + 1]}")\$"
  done
  tt_keys "$key"
  tt_expect_eq "$what: exit code" 0 "$(tt_exit_code)"
  text=$(tt_transcript)
  tt_expect_eq "$what: prompts left in the transcript" 0 "$(grep -cF -- "$prompt" <<<"$text")"
  line=$(grep -nx 'EXIT=0' <<<"$text" | cut -d: -f1)
  [ -n "$line" ] && tt_expect_eq "$what: line above EXIT=0" "" "$(sed -n "$((line - 1))p" <<<"$text")"
  grep -qxF -- "${first_lines[$prompts]}" <<<"$text" && tt_fail "$what: the next page was shown"
  tt_expect_stty_restored "$what"
done

# Pages that go to a file are not paged: the prompts would wait unseen for keys.
what="help pages in a file"
TT_STDOUT="$TT_CTL/help.txt" tt_start 80 24 -- -h
tt_expect_eq "$what: exit code, no key pressed" 0 "$(tt_exit_code)"
tt_expect_eq "$what: prompts" 4 "$(grep -o -- "$prompt" "$TT_CTL/help.txt" | wc -l)"
grep -qxF -- "${first_lines[4]}" "$TT_CTL/help.txt" || tt_fail "$what: the fifth page is missing"
tt_expect_stty_restored "$what"

tt_finish
