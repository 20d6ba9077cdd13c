#!/usr/bin/env python3
# Runs one command on a new pseudo-terminal and reads everything it writes there, as a terminal
# would; for bench/terminal_panel.sh, which times decodes on a screen and off it.
#
#   pty_run.py [--stdout-null] COMMAND [ARGUMENTS...]
#
# Prints "MICROSECONDS BYTES STATUS": the wall time from the start of the process to its end
# (this program's own start not included), the bytes it wrote to the terminal and its exit
# status. With --stdout-null the command's standard output goes to /dev/null instead; standard
# input and error stay on the terminal.
import os
import pty
import sys
import time


def main(args):
    stdout_null = bool(args) and args[0] == "--stdout-null"
    if stdout_null:
        args = args[1:]
    if not args:
        sys.exit("usage: pty_run.py [--stdout-null] COMMAND [ARGUMENTS...]")
    start = time.perf_counter_ns()
    pid, terminal = pty.fork()
    if pid == 0:
        if stdout_null:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.close(null)
        try:
            os.execvp(args[0], args)
        finally:
            os._exit(127)
    received = 0
    while True:
        try:
            chunk = os.read(terminal, 1 << 16)
        except OSError:  # EIO: the last writer on the terminal has gone
            break
        if not chunk:
            break
        received += len(chunk)
    _, status = os.waitpid(pid, 0)
    end = time.perf_counter_ns()
    os.close(terminal)
    print((end - start) // 1000, received, os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main(sys.argv[1:])
