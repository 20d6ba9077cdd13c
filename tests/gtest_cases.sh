#!/bin/sh
# Runs a GoogleTest program, or the shard of it that the environment names, as one CTest test,
# and prints what a failure needs: each case that failed, was skipped or never finished (a crash,
# a sanitizer's report), with everything it printed, and the summary. Passed cases print nothing.
# A program of a cross build is named after its emulator (EMULATOR PROGRAM ...); the CR of the
# CR LF lines a Windows program prints is dropped.
# Usage: gtest_cases.sh PROGRAM [ARGUMENT...]; exits with the program's status.
set -u

status_file=$(mktemp "${TMPDIR:-/tmp}/korvex-gtest.XXXXXX")
trap 'rm -f "$status_file"' EXIT
{
  "$@" 2>&1
  echo $? >"$status_file"
} | awk '
  { sub(/\r$/, "") }
  /^\[ RUN      \] / { block = $0 "\n"; open = 1; next }
  open && /^\[       OK \] / { open = 0; next }
  open && /^\[  (FAILED  |SKIPPED )\] / { printf "%s%s\n", block, $0; open = 0; next }
  open { block = block $0 "\n"; next }
  /^$|^Running main\(\)|^\[----------\]|^\[==========\] Running / { next }
  { print }
  END { if (open) printf "%s[ UNFINISHED ] the case above did not end\n", block }
'
status=$(cat "$status_file")
exit "${status:-1}"
