#!/bin/sh
# Runs the console steps of the Windows platform tests (console_windows_test.cc) in wine's
# console: tmux gives wine a terminal, which wine makes the program's console. The script
# answers the steps with keys and checks the screen, the exit codes and the files.
# Usage: wine_console_test.sh PLATFORM_TESTS_EXE WINE_RUN
set -eu
exe=$1
wine_run=$2
work=$(mktemp -d)
steps=0
socket=
export LC_ALL=C.UTF-8
# Each step has a tmux server of its own, so that none waits for the last one to go.
end_step() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true; }
trap 'end_step; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  cat "$work/screen" 2>/dev/null || true
  exit 1
}

# Starts the step $1 in a fresh terminal of 100 x 30 cells.
run_step() {
  end_step
  rm -f "$work/exit"
  steps=$((steps + 1))
  socket=korvex-console-$$-$steps
  tmux -L "$socket" new-session -d -x 100 -y 30 \
    "KORVEX_CONSOLE_STEP_DIR='Z:$work/files' '$wine_run' '$exe' --gtest_filter='WindowsConsoleStep.$1' --gtest_brief=1; echo \$? > '$work/exit'; sleep 60"
}

screen() { tmux -L "$socket" capture-pane -p > "$work/screen"; }

# Waits up to 30 s for the text $1 on the screen.
wait_for_text() {
  i=0
  while [ $i -lt 300 ]; do
    screen
    if grep -qF -- "$1" "$work/screen"; then return 0; fi
    sleep 0.1
    i=$((i + 1))
  done
  fail "no '$1' on the screen"
}

# Waits up to 30 s for the step to end; prints its exit code.
wait_for_exit() {
  i=0
  while [ ! -s "$work/exit" ] && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  screen
  [ -s "$work/exit" ] || fail "the step did not end"
  cat "$work/exit"
}

mkdir "$work/files"

# The console's detection: virtual-terminal mode switched on, UTF-8 output, the window's size
# (the step's own checks). Wine's console (8.0) takes the mode but shows the sequences and UTF-8
# bytes as text, so where the cells land is not checked here; the texts must all be there.
run_step DrawsInPlaceInVirtualTerminalMode
code=$(wait_for_exit)
[ "$code" = 0 ] || fail "the detection step failed ($code)"
grep -qF "cell 42" "$work/screen" || fail "the cell's value is not on the screen"
grep -qF "after the cell" "$work/screen" || fail "the text after the cell is not on the screen"
echo "ok: console detected, virtual-terminal mode on"

# One key without echo, twice: a letter, then an arrow key (its sequence begins with ESC).
run_step ReadsOneKeyWithoutEcho
wait_for_text "press a key:"
tmux -L "$socket" send-keys k
wait_for_text "[key 107]"
tmux -L "$socket" send-keys Up
wait_for_text "[key 27]"
code=$(wait_for_exit)
[ "$code" = 0 ] || fail "the key step failed ($code)"
grep -qxF "press a key: [key 107]" "$work/screen" || fail "the key was echoed"
echo "ok: keys read raw"

# Ctrl-C at a question: exit 130, the complete file stays, the partial one goes, nothing hidden.
run_step CtrlCAtAQuestionLeavesOnlyCompleteFiles
wait_for_text "overwrite?"
tmux -L "$socket" send-keys C-c
code=$(wait_for_exit)
[ "$code" = 130 ] || fail "Ctrl-C ended the step with $code, not 130"
[ "$(cat "$work/files/REPORT.L01")" = "$(printf 'all of it\r')" ] || fail "the complete file is gone"
[ ! -e "$work/files/REPORT.L02" ] || fail "the partial file stayed"
[ -z "$(ls -A "$work/files" | grep '^\.' || true)" ] || fail "hidden files stayed: $(ls -A "$work/files")"
echo "ok: Ctrl-C cleaned up"
