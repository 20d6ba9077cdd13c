# Runs korvex in a real terminal: a tmux pane of fixed size on a server of its own, with keys
# sent by send-keys and the screen, the cursor and the raw output read back. Sourced by the tests.
#
# A test calls tt_init "$@" (arguments: the korvex executable and the directory of KORVEX.OVL),
# makes its files in $TT_WORK, and for every run: tt_start, waits with tt_wait_screen, sends keys
# with tt_keys, reads the exit code with tt_exit_code and ends with tt_stop. Waits poll with a
# deadline; nothing sleeps for a fixed time. Exit code 77 (skipped) only when tmux is missing.

set -u

TT_SKIP=77
TT_DEADLINE=${TT_DEADLINE:-10}  # seconds one wait may take before the test fails
TT_FAILURES=0
TT_SERVER=""
TT_RUNS=0

tt_log() { printf '%s\n' "$*" >&2; }

# Records a failed check and goes on; the test's result comes from tt_finish.
tt_fail() {
  tt_log "FAIL: $*"
  TT_FAILURES=$((TT_FAILURES + 1))
}

# A failure after which the test cannot go on.
tt_abort() {
  tt_log "FAIL: $*"
  [ -n "$TT_SERVER" ] && tt_dump
  exit 1
}

tt_expect_eq() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || tt_fail "$1: expected [$2], got [$3]"
}

tt_init() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is not installed: terminal tests skipped"
    exit "$TT_SKIP"
  fi
  [ $# -ge 2 ] || tt_abort "usage: $0 KORVEX_EXECUTABLE TABLE_DIRECTORY"
  TT_KORVEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  TT_KOE=$(cd "$2" && pwd)
  [ -x "$TT_KORVEX" ] || tt_abort "no executable at $1"
  TT_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvex-terminal.XXXXXX")
  TT_WORK=$TT_ROOT/work  # the current directory of every run
  TT_CTL=$TT_ROOT/ctl    # the pane's script, its stty records, the raw output
  mkdir "$TT_WORK" "$TT_CTL"
  trap 'tt_stop; rm -rf "$TT_ROOT"' EXIT
  trap 'exit 1' INT TERM HUP
}

tt_finish() {
  tt_stop
  if [ "$TT_FAILURES" -gt 0 ]; then
    tt_log "$TT_FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

tt_tmux() { env -u TMUX LANG=C.UTF-8 tmux -L "$TT_SERVER" -f /dev/null "$@"; }

# tt_start COLUMNS ROWS [NAME=VALUE ...] -- KORVEX_ARGUMENTS...
# Starts a new server whose one pane runs korvex in $TT_WORK with a clean environment: TERM=screen,
# LANG=C.UTF-8, KOE set, plus the NAME=VALUE pairs given (which may override these). The pane
# records `stty -g` before and after, writes korvex's process id to $TT_CTL/pid, prints
# "EXIT=<code>" where the program left the cursor, and then waits to be killed. Options, as
# variables set for the call:
#   TT_PRELUDE=N     the pane prints N lines before it starts the program;
#   TT_STDOUT=FILE   the program's standard output goes to FILE instead of the terminal;
#   TT_STDERR=FILE   the same for its standard error;
#   TT_RAW_LOG=1     everything written to the terminal is recorded in $TT_CTL/raw.log (the
#                    pane waits until pipe-pane records);
#   TT_LEFTOVER=1    the pane prints "LEFT=<bytes>" with the input the program left unread.
tt_start() {
  local columns=$1 rows=$2
  shift 2
  local settings=(TERM=screen LANG=C.UTF-8 "KOE=$TT_KOE")
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    settings+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!name:-}" ] && settings+=("$name=${!name}")
  done
  local arguments=""
  local argument
  for argument in "$@"; do arguments+=" $(printf '%q' "$argument")"; done

  tt_stop
  TT_RUNS=$((TT_RUNS + 1))
  TT_SERVER=korvex-test-$$-$TT_RUNS
  rm -f "$TT_CTL"/stty.* "$TT_CTL"/pid "$TT_CTL"/go "$TT_CTL"/raw.log
  cat >"$TT_CTL/pane.sh" <<EOF
# Ctrl-C reaches the whole foreground group; the pane's shell outlives it to report.
trap : INT
cd $(printf '%q' "$TT_WORK") || exit 1
while [ "${TT_RAW_LOG:-0}" = 1 ] && [ ! -e $(printf '%q' "$TT_CTL/go") ]; do sleep 0.01; done
for i in \$(seq 1 ${TT_PRELUDE:-0}); do echo "text on the screen before the run \$i"; done
stty -g >$(printf '%q' "$TT_CTL/stty.before")
sh -c 'echo \$\$ >"\$0"; exec "\$@"' $(printf '%q' "$TT_CTL/pid") $(printf '%q' "$TT_KORVEX")$arguments${TT_STDOUT:+ >$(printf '%q' "$TT_STDOUT")}${TT_STDERR:+ 2>$(printf '%q' "$TT_STDERR")}
status=\$?
stty -g >$(printf '%q' "$TT_CTL/stty.after")
echo "EXIT=\$status"
if [ "${TT_LEFTOVER:-0}" = 1 ]; then
  stty -icanon -echo min 0 time 2
  echo "LEFT=\$(dd bs=64 count=1 2>/dev/null | od -An -c | tr -s ' ')"
  stty "\$(cat $(printf '%q' "$TT_CTL/stty.after"))"
fi
exec sleep 120
EOF
  local command
  command="env -i PATH=$(printf '%q' "$PATH") HOME=$(printf '%q' "$TT_WORK")"
  for name in "${settings[@]}"; do command+=" $(printf '%q' "$name")"; done
  command+=" bash --norc --noprofile $(printf '%q' "$TT_CTL/pane.sh")"
  tt_tmux new-session -d -x "$columns" -y "$rows" -s t "$command" ||
    tt_abort "tmux could not start a session"
  if [ "${TT_RAW_LOG:-0}" = 1 ]; then
    tt_tmux pipe-pane -o -t t "cat >>$(printf '%q' "$TT_CTL/raw.log")"
    touch "$TT_CTL/go"
  fi
}

# tt_start_shell COLUMNS ROWS: a pane with an interactive bash (job control, prompt "$ ") in
# $TT_WORK, with the environment of tt_start, for what needs a shell: Ctrl-Z and fg.
tt_start_shell() {
  tt_stop
  TT_RUNS=$((TT_RUNS + 1))
  TT_SERVER=korvex-test-$$-$TT_RUNS
  local command
  command="cd $(printf '%q' "$TT_WORK") && exec env -i PATH=$(printf '%q' "$PATH")"
  command+=" HOME=$(printf '%q' "$TT_WORK") TERM=screen LANG=C.UTF-8 KOE=$(printf '%q' "$TT_KOE")"
  command+=" PS1='$ ' bash --norc --noprofile -i"
  tt_tmux new-session -d -x "$1" -y "$2" -s t "$command" || tt_abort "tmux could not start a shell"
  tt_wait_screen '^\$$' || tt_abort "the shell did not start"
}

# Types a command line into the pane's shell and presses Enter.
tt_type() {
  tt_keys -l "$1"
  tt_keys Enter
}

# Ends the server and removes its socket, which tmux leaves behind.
tt_stop() {
  if [ -n "$TT_SERVER" ]; then
    local socket
    socket=$(tt_tmux display -p '#{socket_path}' 2>/dev/null)
    tt_tmux kill-server 2>/dev/null
    [ -S "$socket" ] && rm -f "$socket"
    TT_SERVER=""
  fi
}

# The visible screen, one line per row; trailing blanks are trimmed by tmux.
tt_screen() { tt_tmux capture-pane -p -t t; }

# Row N of the screen, counted from 1.
tt_row() { tt_screen | sed -n "${1}p"; }

# "COLUMN ROW" of the cursor, both counted from 1.
tt_cursor() {
  local x y
  read -r x y < <(tt_tmux display -p -t t '#{cursor_x} #{cursor_y}')
  echo "$((x + 1)) $((y + 1))"
}

tt_dump() {
  tt_log "--- screen of the failed run:"
  tt_screen | cat -n >&2
  tt_log "--- cursor (column row): $(tt_cursor 2>/dev/null)"
}

# Polls the screen until the extended regular expression matches a line. Returns 1 (after
# recording a failure and showing the screen) when the deadline passes.
tt_wait_screen() {
  local pattern=$1 limit=${2:-$TT_DEADLINE}
  local end=$((SECONDS + limit))
  while :; do
    tt_screen | grep -Eq -- "$pattern" && return 0
    if [ "$SECONDS" -gt "$end" ]; then
      tt_fail "waited ${limit}s for /$pattern/ on the screen"
      tt_dump
      return 1
    fi
    sleep 0.02
  done
}

# Polls until the file exists. Returns 1 when the deadline passes.
tt_wait_file() {
  local end=$((SECONDS + ${2:-$TT_DEADLINE}))
  while [ ! -e "$1" ]; do
    [ "$SECONDS" -gt "$end" ] && return 1
    sleep 0.01
  done
}

tt_keys() { tt_tmux send-keys -t t "$@"; }

# Waits for the pane's "EXIT=<code>", printed where the program left the cursor, and prints the
# code; nothing when the program did not end in time.
tt_exit_code() {
  tt_wait_screen 'EXIT=[0-9]+$' >&2 || return 0
  tt_screen | sed -n 's/^.*EXIT=\([0-9]*\)$/\1/p' | tail -n 1
}

# Row (from 1) of the first line that matches the extended regular expression, or empty.
tt_row_of() { tt_screen | grep -nE -m 1 -- "$1" | cut -d: -f1; }

# Fails unless the terminal settings after the run equal those before.
tt_expect_stty_restored() {
  local what=$1
  tt_wait_file "$TT_CTL/stty.after" 2 || {
    tt_fail "$what: no terminal settings recorded after the run"
    return
  }
  tt_expect_eq "$what: terminal settings after the run" "$(cat "$TT_CTL/stty.before")" \
    "$(cat "$TT_CTL/stty.after")"
}

# The raw output, complete once the pane has printed EXIT=.
tt_raw_log() {
  local end=$((SECONDS + TT_DEADLINE))
  until grep -q 'EXIT=' "$TT_CTL/raw.log" 2>/dev/null; do
    [ "$SECONDS" -gt "$end" ] && break
    sleep 0.02
  done
  cat "$TT_CTL/raw.log" 2>/dev/null
}

# The process id of the program in the pane, once it has started.
tt_program_pid() {
  tt_wait_file "$TT_CTL/pid" || tt_abort "the program did not start"
  cat "$TT_CTL/pid"
}

# Stops the program (SIGSTOP) as soon as the shell function PREDICATE returns true. The function
# is called in a tight loop and must not start processes, so that the program is caught within
# microseconds. Returns 1 when the deadline passes or the program has already ended.
tt_pause_program_when() {
  local predicate=$1 pid
  local end=$((SECONDS + TT_DEADLINE))
  until "$predicate"; do
    [ "$SECONDS" -gt "$end" ] && return 1
  done
  # The pane writes the id before it starts the program, so it is there by now.
  read -r pid <"$TT_CTL/pid" || return 1
  kill -STOP "$pid" 2>/dev/null
}

# Presses Ctrl-C while the program is stopped, waits until the terminal's SIGINT is pending for
# it, and lets it go on, so that the interrupt arrives exactly where it was stopped.
tt_interrupt_paused_program() {
  local pid key value pending end
  pid=$(tt_program_pid)
  tt_keys C-c
  end=$((SECONDS + TT_DEADLINE))
  while [ "$SECONDS" -le "$end" ] && [ -r "/proc/$pid/status" ]; do
    pending=0
    while read -r key value; do
      case "$key" in SigPnd: | ShdPnd:) pending=$((pending | 16#$value)) ;; esac
    done <"/proc/$pid/status"
    [ $((pending & 2)) -ne 0 ] && break
  done
  kill -CONT "$pid"
}

# Empties the working directory, hidden files included.
tt_clear_work() { find "$TT_WORK" -mindepth 1 -delete; }

# Encodes $TT_WORK/$1 outside the terminal with the further arguments given.
tt_encode_quietly() {
  (cd "$TT_WORK" && "$TT_KORVEX" "$@" </dev/null >/dev/null 2>&1) ||
    tt_abort "encoding $* outside the terminal failed"
}

# A text file of N bytes whose lines differ, made without randomness.
tt_make_text() {  # NAME BYTES
  awk -v n="$2" 'BEGIN {
    for (i = 0; n > 0; i++) {
      line = sprintf("line %05d of the report: the quick brown fox jumps %d\n", i, i * 7)
      if (length(line) > n) line = substr(line, 1, n)
      printf "%s", line
      n -= length(line)
    }
  }' >"$TT_WORK/$1"
}

# Byte-wise damage of part files, as the channel does it.
tt_damage() { LC_ALL=C sed -i "$@"; }

# REPORT.TXT of 2200 bytes, the lines 0 to 30, and its four parts of 10 lines in $TT_ROOT/clean.
tt_make_clean_report() {
  tt_make_text REPORT.TXT 2200
  tt_encode_quietly REPORT.TXT -s 10
  mkdir "$TT_ROOT/clean"
  mv "$TT_WORK"/REPORT.* "$TT_ROOT/clean/"
}

# The receiver's copy of the clean parts in DIRECTORY: in REPORT.L01 one character lost (file
# line 1) and one doubled (line 3); in REPORT.L02 one altered (line 15) and one random character
# added (line 17); in REPORT.L03 the lines 22 to 26 lost. Decoded it shows one of each repair and
# one gap.
tt_damaged_copy() {
  mkdir -p "$1"
  cp "$TT_ROOT"/clean/REPORT.L0? "$1/"
  tt_damage '3s/^\(.\{20\}\)./\1/' "$1/REPORT.L01"
  tt_damage '5s/^\(.\{40\}\)\(.\)/\1\2\2/' "$1/REPORT.L01"
  tt_damage '7s/^\(.\{33\}\)./\1#/' "$1/REPORT.L02"
  tt_damage '9s/^\(.\{10\}\)/\1x/' "$1/REPORT.L02"
  tt_damage '4,8d' "$1/REPORT.L03"
}
