# Runs korvex in a real terminal: a tmux pane of fixed size on a server of its own, with keys
# sent by send-keys and the screen, the cursor and the raw output read back. Sourced by the tests.
#
# A test calls tt_init "$@" (arguments: the korvex executable, the directory of KORVEX.OVL and
# the stop-point library), makes its files in $TT_WORK, and for every run: tt_start, waits with
# tt_wait_screen, sends keys with tt_keys, reads the exit code with tt_exit_code and ends with
# tt_stop. Exit code 77 (skipped) only when tmux is missing.
#
# Nothing in a run depends on how loaded the machine is or on what else runs on it:
#   - each run has a tmux server of its own, on a socket in the test's own directory, started
#     with an empty environment and no configuration, with one session of a fixed size;
#   - a wait polls for a condition (a file the pane writes, a line on the screen, the terminal
#     settings of a key read, the program stopped) with a deadline of $TT_DEADLINE seconds,
#     which only a fault reaches; nothing sleeps for a fixed time and nothing is timed;
#   - keys are sent only once the program reads them, with echo and line editing off, never while
#     it may still discard typed-ahead input;
#   - a program is looked at in the middle of its run only where it stopped itself (the
#     stop-point library, TT_STOP_AT), never by racing it, and once the screen shows all it wrote;
#   - the server is killed when the run ends, when the script exits by any path, and, should the
#     script be killed outright, by a watcher in the server itself a second later.

set -u
export LC_ALL=C.UTF-8  # the scripts' own text tools, whatever the caller's locale

TT_SKIP=77
TT_DEADLINE=${TT_DEADLINE:-30}  # seconds one wait may take before the test fails
TT_FAILURES=0
TT_SOCKET=""  # of the running server, empty when none runs
TT_RUNS=0
TT_SYNCS=0
TT_PANE=t:0  # the pane the program runs in: window 0 of the one session

tt_log() { printf '%s\n' "$*" >&2; }

# Records a failed check and goes on; the test's result comes from tt_finish.
tt_fail() {
  tt_log "FAIL: $*"
  TT_FAILURES=$((TT_FAILURES + 1))
}

# A failure after which the test cannot go on.
tt_abort() {
  tt_log "FAIL: $*"
  [ -n "$TT_SOCKET" ] && tt_dump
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
  [ $# -ge 2 ] || tt_abort "usage: $0 KORVEX_EXECUTABLE TABLE_DIRECTORY [STOP_POINT_LIBRARY]"
  TT_KORVEX=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  TT_KOE=$(cd "$2" && pwd)
  [ -x "$TT_KORVEX" ] || tt_abort "no executable at $1"
  TT_STOP_LIBRARY=""
  if [ $# -ge 3 ]; then
    TT_STOP_LIBRARY=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
    [ -f "$TT_STOP_LIBRARY" ] || tt_abort "no stop-point library at $3"
  fi
  TT_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/korvex-terminal.XXXXXX")
  TT_WORK=$TT_ROOT/work  # the current directory of every run
  TT_CTL=$TT_ROOT/ctl    # the pane's script, its records (stty, pid, status), the raw output
  mkdir "$TT_WORK" "$TT_CTL"
  # The servers' sockets: in the test's directory unless its path is too long for a socket.
  TT_SOCKETS=$TT_ROOT/tmux
  TT_OWN_SOCKETS=""
  if [ ${#TT_SOCKETS} -gt 80 ]; then
    TT_SOCKETS=$(mktemp -d /tmp/korvex-tmux.XXXXXX)
    TT_OWN_SOCKETS=$TT_SOCKETS
  else
    mkdir -m 700 "$TT_SOCKETS"
  fi
  trap tt_cleanup EXIT
  trap 'exit 1' INT TERM HUP
}

tt_cleanup() {
  tt_stop
  rm -rf "$TT_ROOT"
  [ -n "$TT_OWN_SOCKETS" ] && rm -rf "$TT_OWN_SOCKETS"
  return 0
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

# The tmux client of the running server. It runs with an empty environment but for PATH, a UTF-8
# locale and /bin/sh as the shell, so that nothing of the caller's (TMUX, TMUX_TMPDIR, SHELL,
# LC_ALL, TERM, a configuration file) reaches the server, its panes or how keys are read.
tt_tmux() { env -i PATH="$PATH" LANG=C.UTF-8 SHELL=/bin/sh tmux -S "$TT_SOCKET" -f /dev/null "$@"; }

# tt_new_server COLUMNS ROWS COMMAND: ends the server of the previous run and starts a new one,
# whose session's first window runs COMMAND in a pane of COLUMNS x ROWS. A second window watches
# the test's process and kills the server a second after it is gone.
tt_new_server() {
  tt_stop
  TT_RUNS=$((TT_RUNS + 1))
  TT_SOCKET=$TT_SOCKETS/s$TT_RUNS
  rm -f "$TT_CTL"/stty.* "$TT_CTL"/pid* "$TT_CTL"/status* "$TT_CTL"/go "$TT_CTL"/raw.log
  local watcher
  watcher="while kill -0 $$ 2>/dev/null; do sleep 1; done; exec tmux -S $(printf '%q' "$TT_SOCKET") kill-server"
  tt_tmux new-session -d -x "$1" -y "$2" -s t "$3" \; new-window -d "$watcher" ||
    tt_abort "tmux could not start a session"
}

# tt_start COLUMNS ROWS [NAME=VALUE ...] -- KORVEX_ARGUMENTS...
# Starts a new server whose one pane runs korvex in $TT_WORK with a clean environment: TERM=screen,
# LANG=C.UTF-8, KOE set, plus the NAME=VALUE pairs given (which may override these). The pane
# records `stty -g` before and after, writes korvex's process id to $TT_CTL/pid, prints
# "EXIT=<code>" where the program left the cursor, writes the code to $TT_CTL/status, and then
# waits to be killed. Every file is written whole under a new name and renamed, so that what
# exists is complete. Options, as variables set for the call:
#   TT_PRELUDE=N     the pane prints N lines before it starts the program;
#   TT_STDOUT=FILE   the program's standard output goes to FILE instead of the terminal;
#   TT_STDERR=FILE   the same for its standard error;
#   TT_RAW_LOG=1     everything written to the terminal is recorded in $TT_CTL/raw.log (the
#                    pane waits until pipe-pane records);
#   TT_LEFTOVER=1    the pane prints "LEFT=<bytes>" with the input the program left unread;
#   TT_STOP_AT=...   the program runs with the stop-point library, which stops it at the point
#                    named ("create PATTERN" or "write PATTERN", see stop_point.cc); wait for it
#                    with tt_wait_program_stopped.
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
  # Only the program gets the library, through env at its exec; a sanitizer runtime then accepts
  # not being the first library loaded.
  local program
  program=$(printf '%q' "$TT_KORVEX")
  if [ -n "${TT_STOP_AT:-}" ]; then
    [ -n "$TT_STOP_LIBRARY" ] || tt_abort "TT_STOP_AT needs the stop-point library as argument 3"
    program="env LD_PRELOAD=$(printf '%q' "$TT_STOP_LIBRARY") TT_STOP_AT=$(printf '%q' "$TT_STOP_AT")"
    program+=" ASAN_OPTIONS=$(printf '%q' "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")"
    program+=" $(printf '%q' "$TT_KORVEX")"
  fi
  local arguments=""
  local argument
  for argument in "$@"; do arguments+=" $(printf '%q' "$argument")"; done

  local ctl
  ctl=$(printf '%q' "$TT_CTL")
  cat >"$TT_CTL/pane.sh" <<EOF
# Ctrl-C reaches the whole foreground group; the pane's shell outlives it to report.
trap : INT
record() { stty -g >"\$1.new" && mv "\$1.new" "\$1"; }
cd $(printf '%q' "$TT_WORK") || exit 1
while [ "${TT_RAW_LOG:-0}" = 1 ] && [ ! -e $ctl/go ]; do sleep 0.01; done
for i in \$(seq 1 ${TT_PRELUDE:-0}); do echo "text on the screen before the run \$i"; done
record $ctl/stty.before
sh -c 'echo \$\$ >"\$0.new" && mv "\$0.new" "\$0" && exec "\$@"' $ctl/pid $program$arguments${TT_STDOUT:+ >$(printf '%q' "$TT_STDOUT")}${TT_STDERR:+ 2>$(printf '%q' "$TT_STDERR")}
status=\$?
record $ctl/stty.after
echo "EXIT=\$status"
echo "\$status" >$ctl/status.new && mv $ctl/status.new $ctl/status
if [ "${TT_LEFTOVER:-0}" = 1 ]; then
  stty -icanon -echo min 0 time 2
  echo "LEFT=\$(dd bs=64 count=1 2>/dev/null | od -An -c | tr -s ' ')"
  stty "\$(cat $ctl/stty.after)"
fi
while :; do sleep 3600; done
EOF
  local command
  command="env -i PATH=$(printf '%q' "$PATH") HOME=$(printf '%q' "$TT_WORK")"
  for name in "${settings[@]}"; do command+=" $(printf '%q' "$name")"; done
  command+=" bash --norc --noprofile $ctl/pane.sh"
  tt_new_server "$columns" "$rows" "$command"
  if [ "${TT_RAW_LOG:-0}" = 1 ]; then
    tt_tmux pipe-pane -o -t "$TT_PANE" "cat >>$ctl/raw.log"
    touch "$TT_CTL/go"
  fi
}

# tt_start_shell COLUMNS ROWS: a pane with an interactive bash (job control, prompt "$ ", no
# startup files) in $TT_WORK, with the environment of tt_start, for what needs a shell: Ctrl-Z
# and fg. Two commands on its PATH do there what the pane of tt_start does: `tt_record NAME`
# writes `stty -g` to $TT_CTL/NAME, and `tt_report_exit CODE` records the terminal settings as
# stty.after, prints "EXIT=CODE" and writes CODE to $TT_CTL/status (tt_type_exit_report types it
# for the command that ran last).
tt_start_shell() {
  mkdir -p "$TT_CTL/bin"
  cat >"$TT_CTL/bin/tt_record" <<'EOF'
#!/bin/sh
stty -g >"$TT_CTL/$1.new" && mv "$TT_CTL/$1.new" "$TT_CTL/$1"
EOF
  cat >"$TT_CTL/bin/tt_report_exit" <<'EOF'
#!/bin/sh
tt_record stty.after
echo "EXIT=$1"
echo "$1" >"$TT_CTL/status.new" && mv "$TT_CTL/status.new" "$TT_CTL/status"
EOF
  chmod +x "$TT_CTL/bin/tt_record" "$TT_CTL/bin/tt_report_exit"
  local command
  command="cd $(printf '%q' "$TT_WORK") && exec env -i PATH=$(printf '%q' "$TT_CTL/bin:$PATH")"
  command+=" HOME=$(printf '%q' "$TT_WORK") TERM=screen LANG=C.UTF-8 KOE=$(printf '%q' "$TT_KOE")"
  command+=" TT_CTL=$(printf '%q' "$TT_CTL") PS1='$ ' bash --norc --noprofile -i"
  tt_new_server "$1" "$2" "$command"
  tt_wait_screen '^\$$' || tt_abort "the shell did not start"
}

# Types a command line into the pane's shell and presses Enter.
tt_type() {
  tt_keys -l "$1"
  tt_keys Enter
}

# In the pane of tt_start_shell: reports the exit code of the command that ran last.
tt_type_exit_report() { tt_type 'tt_report_exit $?'; }

# Ends the server and removes its socket, which tmux leaves behind.
tt_stop() {
  if [ -n "$TT_SOCKET" ]; then
    tt_tmux kill-server 2>/dev/null
    rm -f "$TT_SOCKET"
    TT_SOCKET=""
  fi
  return 0
}

# The visible screen, one line per row; trailing blanks are trimmed by tmux.
tt_screen() { tt_tmux capture-pane -p -t "$TT_PANE"; }

# The whole transcript: the scrolled-off history and the screen.
tt_transcript() { tt_tmux capture-pane -p -S - -t "$TT_PANE"; }

# Row N of the screen, counted from 1.
tt_row() { tt_screen | sed -n "${1}p"; }

# "COLUMN ROW" of the cursor, both counted from 1.
tt_cursor() {
  local x y
  read -r x y < <(tt_tmux display -p -t "$TT_PANE" '#{cursor_x} #{cursor_y}')
  echo "$((x + 1)) $((y + 1))"
}

# The terminal device of the pane.
tt_pane_tty() { tt_tmux display -p -t "$TT_PANE" '#{pane_tty}'; }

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

# Returns once tmux has taken in everything written to the pane's terminal so far: a title
# sequence written to the terminal after it comes out as the pane's title, which changes neither
# the screen nor the cursor. Returns 1 (after recording a failure) when the deadline passes.
tt_sync_screen() {
  local tty marker end=$((SECONDS + TT_DEADLINE))
  TT_SYNCS=$((TT_SYNCS + 1))
  marker="korvex-test-sync-$TT_SYNCS"
  tty=$(tt_pane_tty)
  printf '\033]2;%s\033\134' "$marker" >"$tty"
  until [ "$(tt_tmux display -p -t "$TT_PANE" '#{pane_title}')" = "$marker" ]; do
    if [ "$SECONDS" -gt "$end" ]; then
      tt_fail "waited ${TT_DEADLINE}s for tmux to show what was written to the terminal"
      return 1
    fi
    sleep 0.01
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

tt_keys() { tt_tmux send-keys -t "$TT_PANE" "$@"; }

# Waits until the program in the pane reads a key: its terminal has line editing off, which the
# program sets (together with echo off) after it has shown its prompt and dropped typed-ahead
# input. A key sent before could be dropped, or echoed and taken as a line. Whether echo is off
# is left to the tests' checks of the screen. Returns 1 (after recording a failure and showing
# the screen) when the deadline passes.
tt_wait_key_read() {
  local tty settings end=$((SECONDS + TT_DEADLINE))
  tty=$(tt_pane_tty)
  while :; do
    settings=" $(stty -F "$tty" -a 2>/dev/null | tr -s ';\n' '  ') "
    case "$settings" in *" -icanon "*) return 0 ;; esac
    if [ "$SECONDS" -gt "$end" ]; then
      tt_fail "waited ${TT_DEADLINE}s for the program to read a key"
      tt_dump
      return 1
    fi
    sleep 0.01
  done
}

# Waits until the program has ended and the pane has shown "EXIT=<code>", printed where the
# program left the cursor, and prints the code; nothing when the program did not end in time.
# Once the line is on the screen, so is everything the program wrote before it.
tt_exit_code() {
  local code
  if ! tt_wait_file "$TT_CTL/status"; then
    tt_fail "waited ${TT_DEADLINE}s for the program to end"
    tt_dump
    return 0
  fi
  code=$(cat "$TT_CTL/status")
  tt_wait_screen "EXIT=$code\$" >&2 || return 0
  echo "$code"
}

# Row (from 1) of the first line that matches the extended regular expression, or empty.
tt_row_of() { tt_screen | grep -nE -m 1 -- "$1" | cut -d: -f1; }

# Fails unless the terminal settings after the run equal those before.
tt_expect_stty_restored() {
  local what=$1
  tt_wait_file "$TT_CTL/stty.after" || {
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
    if [ "$SECONDS" -gt "$end" ]; then
      tt_fail "waited ${TT_DEADLINE}s for the raw output to be recorded"
      break
    fi
    sleep 0.02
  done
  cat "$TT_CTL/raw.log" 2>/dev/null
}

# The process id of the program in the pane, once it has started.
tt_program_pid() {
  tt_wait_file "$TT_CTL/pid" || tt_abort "the program did not start"
  cat "$TT_CTL/pid"
}

# Waits until the program has stopped itself where TT_STOP_AT says, and then until the screen
# shows all the program wrote before. Returns 1 when the program ended without stopping there or
# the deadline passed.
tt_wait_program_stopped() {
  local pid stat state end=$((SECONDS + TT_DEADLINE))
  tt_wait_file "$TT_CTL/pid" || return 1
  read -r pid <"$TT_CTL/pid" || return 1
  while :; do
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1  # the program has ended
    state=${stat##*) }
    case "${state%% *}" in
      T) break ;;
      Z | X) return 1 ;;
    esac
    [ "$SECONDS" -gt "$end" ] && return 1
    sleep 0.01
  done
  tt_sync_screen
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
