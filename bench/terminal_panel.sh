#!/usr/bin/env bash
# Whole-process timings of decodes on a pseudo-terminal beside the same decodes with standard
# output in /dev/null: what the statistics panel costs on a screen, for clean and damaged parts.
#
# Usage: bench/terminal_panel.sh [PAIRS [KORVEX]]
#   PAIRS   pairs per input, run in turn (A B A B ...); default 11
#   KORVEX  the executable to measure, with KORVEX.OVL beside it; default the release build of
#           this tree (built first). Another build, e.g. of an older tree, compares with it.
# Needs python3: bench/pty_run.py gives each run a pseudo-terminal of its own and reads all it
# writes there, so that the time is the decode's alone, not that of a terminal program around it.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PAIRS=${1:-11}
KORVEX=${2:-}
if [ -z "$KORVEX" ]; then
  echo "building the release preset"
  (cd "$ROOT" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target korvex korvex_table_file >/dev/null)
  KORVEX="$ROOT/build/release/bin/korvex"
fi
KORVEX=$(cd "$(dirname "$KORVEX")" && pwd)/$(basename "$KORVEX")
# The table file of bit-error correction: beside an older build's executable, else where the
# executable finds it by itself (../share/korvex).
if [ -f "$(dirname "$KORVEX")/KORVEX.OVL" ]; then
  export KOE=$(dirname "$KORVEX")
else
  unset KOE
fi
export TERM=xterm  # both sides; only the side on the pseudo-terminal draws cells

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-terminal-panel.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"

# The inputs, each a directory of part files:
#   clean   9,999,999 pseudo-random bytes in 17 parts of 8192 lines;
#   empty   a file of 100 lines in one part, with 11,000,000 empty lines after its header: each
#           one a line corruption, the most counter changes per byte of input;
#   mixed   the clean parts with 5% of their data lines given one fault of any kind;
#   added   the clean parts with 20% of their data lines given one added character.
"$WORK/damage_lines" random 9999999 1 "$WORK/RAND10M.BIN"
"$WORK/damage_lines" random 7200 2 "$WORK/SMALL.BIN"
mkdir "$WORK/clean" "$WORK/empty" "$WORK/mixed" "$WORK/added"
(cd "$WORK/clean" && "$KORVEX" "$WORK/RAND10M.BIN" -s 8192 </dev/null >/dev/null 2>&1)
(cd "$WORK/empty" && "$KORVEX" "$WORK/SMALL.BIN" </dev/null >/dev/null 2>&1)
{
  head -n 1 "$WORK/empty/SMALL.L01"
  head -c 11000000 /dev/zero | tr '\0' '\n'
  tail -n +2 "$WORK/empty/SMALL.L01"
} >"$WORK/empty/SMALL.new" && mv "$WORK/empty/SMALL.new" "$WORK/empty/SMALL.L01"
seed=10
for part in "$WORK"/clean/RAND10M.L*; do
  seed=$((seed + 1))
  "$WORK/damage_lines" damage 5 "$seed" "$part" "$WORK/mixed/$(basename "$part")" >/dev/null
  "$WORK/damage_lines" damage 20 "$seed" "$part" "$WORK/added/$(basename "$part")" added >/dev/null
done

# Runs the decode of $2 in a fresh directory holding the parts of input $1, on a pseudo-terminal;
# with $3 = null its standard output goes to /dev/null instead. Prints the wall microseconds, the
# bytes written to the terminal and the exit status.
decode_on_terminal() {  # input first_part tty|null
  local dir option=()
  [ "$3" = null ] && option=(--stdout-null)
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  ln "$WORK/$1"/* "$dir"/
  (cd "$dir" && python3 "$ROOT/bench/pty_run.py" "${option[@]}" "$KORVEX" "$2" </dev/null)
  rm -rf "$dir"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "$PAIRS pairs per input, alternating; wall milliseconds of the decode, medians; ratio = A/B"
echo "of each pair: smallest, median, largest"
echo "| input                                  | exit | bytes to the terminal | A: terminal | B: /dev/null | A/B min | A/B median | A/B max |"
echo "|----------------------------------------|------|-----------------------|-------------|--------------|---------|------------|---------|"
for row in "clean|RAND10M.L01|clean, 9,999,999 bytes, 17 parts" \
  "empty|SMALL.L01|11,000,000 empty lines after a header" \
  "mixed|RAND10M.L01|5% of lines damaged, mixed faults" \
  "added|RAND10M.L01|20% of lines with an added character"; do
  IFS='|' read -r input first label <<<"$row"
  read -r _ bytes code < <(decode_on_terminal "$input" "$first" tty)  # also the warm-up
  decode_on_terminal "$input" "$first" null >/dev/null
  as=() bs=() rs=()
  for ((i = 0; i < PAIRS; i++)); do
    read -r a _ _ < <(decode_on_terminal "$input" "$first" tty)
    read -r b _ _ < <(decode_on_terminal "$input" "$first" null)
    as+=("$a")
    bs+=("$b")
    rs+=("$(awk -v x="$a" -v y="$b" 'BEGIN {printf "%.3f", x / y}')")
  done
  ma=$(printf '%s\n' "${as[@]}" | median)
  mb=$(printf '%s\n' "${bs[@]}" | median)
  lo=$(printf '%s\n' "${rs[@]}" | sort -n | head -1)
  mr=$(printf '%s\n' "${rs[@]}" | median)
  hi=$(printf '%s\n' "${rs[@]}" | sort -n | tail -1)
  printf '| %-38s | %4s | %21s | %11.1f | %12.1f | %7s | %10s | %7s |\n' "$label" "$code" "$bytes" \
    "$(awk -v x="$ma" 'BEGIN {print x / 1000}')" "$(awk -v x="$mb" 'BEGIN {print x / 1000}')" \
    "$lo" "$mr" "$hi"
done
