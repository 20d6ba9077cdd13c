#!/usr/bin/env bash
# Instructions per encoded and per decoded line of the whole korvex process, counted by callgrind:
# a figure that machine noise does not move, for comparing changes to the line kernels and jobs.
#
# Usage: bench/callgrind.sh [BUILD_DIR]   (default: the release preset, built first)
# Encodes and decodes two fixed pseudo-random files (2,000,000 and 4,000,000 bytes, -s 8192);
# "per line" is the whole run's count divided by its data lines, "marginal" the difference of the
# two runs divided by the difference of their lines, which leaves start-up and per-file costs out.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -ge 1 ]; then
  BUILD=$(cd "$1" && pwd)
else
  (cd "$ROOT" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target korvex korvex_table_file >/dev/null)
  BUILD="$ROOT/build/release"
fi
KORVEX="$BUILD/bin/korvex"
unset KOE  # korvex finds the table file of bit-error correction in $BUILD/share/korvex
command -v valgrind >/dev/null || {
  echo "valgrind is needed (apt-get install valgrind)" >&2
  exit 1
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-callgrind.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"

instructions() {  # dir, profile name, command...
  local dir=$1 out="$WORK/$2.cg"
  shift 2
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$out" "$@" </dev/null \
    >/dev/null 2>"$WORK/valgrind.log") || true
  awk '/^summary:/ {print $2}' "$out"
}

declare -A IR LINES
for bytes in 2000000 4000000; do
  data="$WORK/data$bytes"
  mkdir -p "$data/enc" "$data/dec"
  "$WORK/damage_lines" random "$bytes" 7 "$data/FIXED.BIN"
  IR[enc$bytes]=$(instructions "$data/enc" "enc$bytes" "$KORVEX" "$data/FIXED.BIN" -s 8192)
  ln "$data"/enc/FIXED.L* "$data/dec/"
  IR[dec$bytes]=$(instructions "$data/dec" "dec$bytes" "$KORVEX" FIXED.L01)
  cmp -s "$data/dec/FIXED.BIN" "$data/FIXED.BIN" || echo "warning: the decode of $bytes bytes differs" >&2
  LINES[$bytes]=$(((bytes + 71) / 72))
done

per_line() { awk -v ir="$1" -v n="$2" 'BEGIN {printf "%.1f", ir / n}'; }
marginal() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN {printf "%.1f", (b - a) / n}'; }
dl=$((LINES[4000000] - LINES[2000000]))
echo "| job (-s 8192)  | lines  | instructions  | per line | marginal per line |"
echo "|----------------|--------|---------------|----------|-------------------|"
for job in enc dec; do
  name=$([ "$job" = enc ] && echo encode || echo decode)
  for bytes in 2000000 4000000; do
    printf '| %-14s | %6d | %13d | %8s | %17s |\n' "$name $((bytes / 1000000)) MB" "${LINES[$bytes]}" \
      "${IR[$job$bytes]}" "$(per_line "${IR[$job$bytes]}" "${LINES[$bytes]}")" \
      "$(marginal "${IR[${job}2000000]}" "${IR[${job}4000000]}" "$dl")"
  done
done

# Where the instructions of the larger runs go, per line (functions above 1%).
for job in enc dec; do
  echo
  echo "$([ "$job" = enc ] && echo encode || echo decode), 4 MB: instructions per line by function"
  callgrind_annotate "$WORK/${job}4000000.cg" 2>/dev/null |
    awk -v n="${LINES[4000000]}" '/^ *[0-9,]+ \(/ && !/PROGRAM TOTALS/ {
        ir = $1; gsub(/,/, "", ir)
        match($0, /\( *[0-9.]+%\)/); pct = substr($0, RSTART + 1, RLENGTH - 3)
        if (pct + 0 < 1) next
        fn = $0; sub(/^ *[0-9,]+ \( *[0-9.]+%\) */, "", fn); sub(/ \[.*$/, "", fn); sub(/^[^:]*:/, "", fn)
        printf "  %8.1f  %s\n", ir / n, substr(fn, 1, 90)
      }'
done
