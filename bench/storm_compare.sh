#!/usr/bin/env bash
# Whole-process cost of line storms and damaged lines against the clean decode of as many bytes,
# off a terminal, and the proof that two builds give the same outputs on all of these inputs.
#
# Usage: bench/storm_compare.sh [RUNS] [OTHER_KORVEX]
#   RUNS          pairs per input (default 11), each a clean decode and a storm decode in turn
#   OTHER_KORVEX  an earlier build: its outputs (files, standard output with the final panel,
#                 standard error, exit status) must equal this build's on every input, and its
#                 ratios are measured beside this build's
# KORVEX=path measures that binary instead of the release preset (built first otherwise).
# The ratio of a pair is the storm decode's time over the clean decode's, both per byte of part
# files read; min / median / max over the pairs.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${1:-11}
OTHER=${2:-}
if [ -z "${KORVEX:-}" ]; then
  (cd "$ROOT" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target korvex korvex_table_file >/dev/null)
  KORVEX="$ROOT/build/release/bin/korvex"
fi
export KOE="$ROOT/build/release/share/korvex"  # the table file of bit-error correction
[ -f "$KOE/KORVEX.OVL" ] || (cd "$ROOT" && cmake --build --preset release --target korvex_table_file >/dev/null)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-storm.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/line_storms" "$ROOT/bench/line_storms.cc"

# The clean parts: 9,800,000 pseudo-random bytes at -s 8192, about 11 MB of part files.
IN="$WORK/in"
mkdir -p "$IN/clean"
"$WORK/damage_lines" random 9800000 3 "$WORK/RAND.BIN"
(cd "$IN/clean" && "$KORVEX" "$WORK/RAND.BIN" -s 8192 </dev/null >/dev/null 2>&1)
CLEAN_BYTES=$(cat "$IN"/clean/RAND.L* | wc -c)

STORMS="empty-lf empty-crlf empty-cr empty-crcrlf long junk"
DAMAGES="added-char crcrlf-ends blank-after"
for kind in $STORMS; do
  mkdir -p "$IN/$kind"
  "$WORK/line_storms" "$kind" "$CLEAN_BYTES" 5 "$IN/clean/RAND.L01" "$IN/$kind/RAND.L01"
done
for kind in $DAMAGES; do
  mkdir -p "$IN/$kind"
  seed=20
  for part in "$IN"/clean/RAND.L*; do
    seed=$((seed + 1))
    "$WORK/line_storms" "$kind" 0 "$seed" "$part" "$IN/$kind/$(basename "$part")"
  done
done
# Channel damage of 1% and 20% of the data lines, for the comparison of outputs only (as are the
# two-source runs below).
for percent in 1 20; do
  mkdir -p "$IN/damaged$percent"
  seed=40
  for part in "$IN"/clean/RAND.L*; do
    seed=$((seed + 1))
    "$WORK/damage_lines" damage "$percent" "$seed" "$part" "$IN/damaged$percent/$(basename "$part")" >/dev/null
  done
done

# Two sources: damaged parts with an empty line after every data line (out of sequence, a line
# with a bit error is not corrected, so the damage is slight), and the correction parts that
# answer their request, as they are (two-sources) or with empty lines too (two-stormy); decoded
# side by side. A merge file holds 8192 lines at most, so the merge (-m) is made of a file of
# 500,000 bytes at 200 lines per part.
two_sources() {  # data file, directory of its clean parts, percent damaged, output, transform
  local data=$1 parts=$2 percent=$3 out=$4 transform=$5 scratch part seed=60
  scratch=$(mktemp -d "$WORK/two.XXXXXX")
  mkdir -p "$scratch/request" "$scratch/correction" "$out"
  for part in "$parts"/RAND.L*; do
    seed=$((seed + 1))
    "$WORK/damage_lines" damage "$percent" "$seed" "$part" "$scratch/request/$(basename "$part")" >/dev/null
    "$WORK/line_storms" blank-after 0 0 "$scratch/request/$(basename "$part")" "$out/$(basename "$part")"
  done
  mkdir -p "$scratch/primary"
  ln "$out"/RAND.L* "$scratch/primary/"
  (cd "$scratch/primary" && "$KORVEX" RAND.L01 </dev/null >/dev/null 2>&1) || true
  cp "$scratch/primary/RAND.ERR" "$scratch/correction/"
  ln "$data" "$scratch/correction/"
  (cd "$scratch/correction" && "$KORVEX" RAND.ERR </dev/null >/dev/null 2>&1)
  for part in "$scratch"/correction/RAND.C*; do
    if [ "$transform" = as-is ]; then
      cp "$part" "$out/"
    else
      "$WORK/line_storms" "$transform" 0 0 "$part" "$out/$(basename "$part")"
    fi
  done
}
two_sources "$WORK/RAND.BIN" "$IN/clean" 0.05 "$IN/two-sources" as-is
two_sources "$WORK/RAND.BIN" "$IN/clean" 0.05 "$IN/two-stormy" blank-after
mkdir -p "$WORK/small/parts"
"$WORK/damage_lines" random 500000 4 "$WORK/small/RAND.BIN"
(cd "$WORK/small/parts" && "$KORVEX" "$WORK/small/RAND.BIN" </dev/null >/dev/null 2>&1)
two_sources "$WORK/small/RAND.BIN" "$WORK/small/parts" 1 "$IN/merge" as-is

bytes_of() { cat "$IN/$1"/RAND.[LC]* | wc -c; }

# One run of BINARY on the parts of INPUT in a fresh directory; prints the wall microseconds.
# Standard output and error and the exit status are kept in the directory when KEEP is given.
run_once() {  # binary input [keep]
  local dir t0 t1 status=0
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  ln "$IN/$2"/RAND.[LC]* "$dir"/
  local args=(RAND.L01)
  [ "$2" = merge ] && args=(RAND.C01 -m)
  t0=$(date +%s%N)
  (cd "$dir" && exec "$1" "${args[@]}" </dev/null >"$dir/.stdout" 2>"$dir/.stderr") || status=$?
  t1=$(date +%s%N)
  if [ $# -ge 3 ]; then
    echo "$status" >"$dir/.status"
    echo "$dir"
  else
    rm -rf "$dir"
    echo $(((t1 - t0) / 1000))
  fi
}

# The outputs of both builds on every input: every file the run left, standard output (the panel
# is printed there at the end), standard error and the exit status. The creation stamps of a
# request or merge file follow the clock, so a difference is looked at again with a fresh pair
# of runs. The script fails at the end when the outputs of an input differ.
differ=0
if [ -n "$OTHER" ]; then
  same=0
  inputs="clean $STORMS $DAMAGES damaged1 damaged20 two-sources two-stormy merge"
  for input in $inputs; do
    for attempt in 1 2 3; do
      a=$(run_once "$KORVEX" "$input" keep)
      b=$(run_once "$OTHER" "$input" keep)
      if diff -r "$a" "$b" >/dev/null; then break; fi
      if [ "$attempt" = 3 ]; then
        echo "outputs DIFFER on $input:"
        diff -r "$a" "$b" | head -5 || true
        differ=1
      fi
    done
    if diff -r "$a" "$b" >/dev/null; then
      same=$((same + 1))
      printf '%-13s identical: %s files, status %s, panel: %s\n' "$input" \
        "$(find "$a" -type f | wc -l)" "$(cat "$a/.status")" \
        "$(tr -c '[:print:]\n' ' ' <"$a/.stdout" | grep -E 'Corruptions' | sed 's/  */ /g')"
    fi
    rm -rf "$a" "$b"
  done
  echo "$same of $(echo $inputs | wc -w) inputs with identical outputs"
fi

# Clean and storm decode in turn; the ratio of each pair per byte read.
measure() {  # binary input
  local i tc ts rs=()
  local bc bs
  bc=$CLEAN_BYTES
  bs=$(bytes_of "$2")
  for ((i = 0; i < RUNS; i++)); do
    tc=$(run_once "$1" clean)
    ts=$(run_once "$1" "$2")
    rs+=("$(awk -v s="$ts" -v c="$tc" -v bs="$bs" -v bc="$bc" 'BEGIN {printf "%.3f", (s / bs) / (c / bc)}')")
  done
  printf '%s\n' "${rs[@]}" | sort -n | awk '{v[NR] = $1} END {printf "%s / %s / %s", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[NR]}'
}

echo
echo "$RUNS pairs per row (clean, storm, clean, ...); storm time per byte over clean time per byte"
echo "clean: $CLEAN_BYTES bytes of part files"
if [ -n "$OTHER" ]; then
  echo "| input         |      bytes | this build: min / median / max | other build: min / median / max |"
  echo "|---------------|------------|--------------------------------|---------------------------------|"
else
  echo "| input         |      bytes | min / median / max |"
  echo "|---------------|------------|--------------------|"
fi
for input in $STORMS $DAMAGES; do
  if [ -n "$OTHER" ]; then
    printf '| %-13s | %10d | %-30s | %-31s |\n' "$input" "$(bytes_of "$input")" \
      "$(measure "$KORVEX" "$input")" "$(measure "$OTHER" "$input")"
  else
    printf '| %-13s | %10d | %-18s |\n' "$input" "$(bytes_of "$input")" "$(measure "$KORVEX" "$input")"
  fi
done
exit "$differ"
