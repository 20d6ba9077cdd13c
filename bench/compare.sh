#!/usr/bin/env bash
# Whole-process timings of korvex beside base64 and uuencode on the same generated files: each pair
# run in turn (A B A B ...), warm cache, medians and pair-by-pair ratios, and the peak memory.
#
# Usage: bench/compare.sh [RUNS]   (default 11 pairs per comparison; RUNS=... works too)
# Needs cmake, ninja and a C++ compiler; installs sharutils (uuencode) and time when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${1:-${RUNS:-11}}

need_package() {  # command, Debian package
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "installing $2 for $1"
    if [ -z "${APT_UPDATED:-}" ]; then
      DEBIAN_FRONTEND=noninteractive apt-get update -qq
      APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2" >/dev/null
  fi
}
need_package uuencode sharutils
need_package /usr/bin/time time

echo "building the release preset"
(cd "$ROOT" && cmake --preset release >/dev/null &&
  cmake --build --preset release --target korvex korvex_table_file >/dev/null)
KORVEX="$ROOT/build/release/bin/korvex"
unset KOE  # korvex finds the table file of bit-error correction in build/release/share/korvex

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-compare.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
DATA="$WORK/data"
mkdir -p "$DATA"
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"

# The inputs: 9,999,999 and 3,672,000 pseudo-random bytes (the largest file of 255 parts at the
# default 200 lines), their base64 and uuencode texts, and their part files.
"$WORK/damage_lines" random 9999999 1 "$DATA/RAND10M.BIN"
"$WORK/damage_lines" random 3672000 2 "$DATA/RAND3M.BIN"
for f in RAND10M RAND3M; do
  base64 "$DATA/$f.BIN" >"$DATA/$f.B64"
  uuencode "$DATA/$f.BIN" "$f.OUT" >"$DATA/$f.UU"
done
mkdir -p "$DATA/parts10m" "$DATA/parts3m" "$DATA/damaged3m"
(cd "$DATA/parts10m" && "$KORVEX" "$DATA/RAND10M.BIN" -s 8192 </dev/null >/dev/null 2>&1)
(cd "$DATA/parts3m" && "$KORVEX" "$DATA/RAND3M.BIN" </dev/null >/dev/null 2>&1)
seed=10
for part in "$DATA"/parts3m/RAND3M.L*; do
  seed=$((seed + 1))
  "$WORK/damage_lines" damage 1 "$seed" "$part" "$DATA/damaged3m/$(basename "$part")" >>"$WORK/damage.log"
done
echo "parts: $(ls "$DATA/parts10m" | wc -l) of 8192 lines, $(ls "$DATA/parts3m" | wc -l) of 200 lines"
awk '{for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) s[i] += $i}
     END {printf "damage in the 255 parts: altered %d, lost %d, doubled %d, added %d\n", s[3], s[5], s[7], s[9]}' \
  "$WORK/damage.log"

# One timed run: milliseconds of wall time of the command started in DIR, standard input from
# /dev/null, standard output to OUT (relative to DIR).
timed() {  # dir out command...
  local dir=$1 out=$2
  shift 2
  local t0 t1
  t0=$(date +%s%N)
  (cd "$dir" && exec "$@" </dev/null >"$out" 2>/dev/null) || true  # a decode with gaps ends non-zero
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}

# Fresh working directories: empty for an encode, with the part files linked in for a decode.
fresh_dir() {  # [source directory of part files]
  local dir
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  if [ $# -gt 0 ]; then ln "$1"/* "$dir"/; fi
  echo "$dir"
}

# The jobs; each prints the microseconds of one run.
korvex_encode_10m() { local d; d=$(fresh_dir); timed "$d" /dev/null "$KORVEX" "$DATA/RAND10M.BIN" -s 8192; rm -rf "$d"; }
korvex_encode_3m() { local d; d=$(fresh_dir); timed "$d" /dev/null "$KORVEX" "$DATA/RAND3M.BIN"; rm -rf "$d"; }
korvex_decode_10m() { local d; d=$(fresh_dir "$DATA/parts10m"); timed "$d" /dev/null "$KORVEX" RAND10M.L01; rm -rf "$d"; }
korvex_decode_3m() { local d; d=$(fresh_dir "$DATA/parts3m"); timed "$d" /dev/null "$KORVEX" RAND3M.L01; rm -rf "$d"; }
korvex_decode_3m_damaged() { local d; d=$(fresh_dir "$DATA/damaged3m"); timed "$d" /dev/null "$KORVEX" RAND3M.L01; rm -rf "$d"; }
base64_encode_10m() { local d; d=$(fresh_dir); timed "$d" OUT base64 "$DATA/RAND10M.BIN"; rm -rf "$d"; }
base64_encode_3m() { local d; d=$(fresh_dir); timed "$d" OUT base64 "$DATA/RAND3M.BIN"; rm -rf "$d"; }
base64_decode_10m() { local d; d=$(fresh_dir); timed "$d" OUT base64 -d "$DATA/RAND10M.B64"; rm -rf "$d"; }
base64_decode_3m() { local d; d=$(fresh_dir); timed "$d" OUT base64 -d "$DATA/RAND3M.B64"; rm -rf "$d"; }
uuencode_10m() { local d; d=$(fresh_dir); timed "$d" OUT uuencode "$DATA/RAND10M.BIN" RAND10M.OUT; rm -rf "$d"; }
uuencode_3m() { local d; d=$(fresh_dir); timed "$d" OUT uuencode "$DATA/RAND3M.BIN" RAND3M.OUT; rm -rf "$d"; }
uudecode_10m() { local d; d=$(fresh_dir); timed "$d" /dev/null uudecode -o OUT "$DATA/RAND10M.UU"; rm -rf "$d"; }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# A B A B ...: medians of each and the median of the pair-by-pair ratios A/B.
ROWS=()
compare() {  # label, job A, job B, label of B, target (or -)
  local label=$1 a=$2 b=$3 b_label=$4 target=$5 i ta tb
  local as=() bs=() rs=()
  "$a" >/dev/null
  "$b" >/dev/null  # one warm-up each
  for ((i = 0; i < RUNS; i++)); do
    ta=$("$a")
    tb=$("$b")
    as+=("$ta")
    bs+=("$tb")
    rs+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN {printf "%.4f", x / y}')")
  done
  local ma mb mr lo hi
  ma=$(printf '%s\n' "${as[@]}" | median)
  mb=$(printf '%s\n' "${bs[@]}" | median)
  mr=$(printf '%s\n' "${rs[@]}" | median)
  lo=$(printf '%s\n' "${rs[@]}" | sort -n | head -1)
  hi=$(printf '%s\n' "${rs[@]}" | sort -n | tail -1)
  ROWS+=("$(printf '| %-46s | %8.1f | %-22s | %8.1f | %6.3f | %5.3f-%5.3f | %-6s |' \
    "$label" "$(awk -v x="$ma" 'BEGIN {print x / 1000}')" "$b_label" \
    "$(awk -v x="$mb" 'BEGIN {print x / 1000}')" "$mr" "$lo" "$hi" "$target")")
  echo "${ROWS[-1]}"
}

echo
echo "$RUNS pairs per row, alternating; wall milliseconds, medians; ratio = median of A/B per pair"
echo "| A (korvex)                                     |   A ms   | B                      |   B ms   |  A/B   |  A/B range  | target |"
echo "|------------------------------------------------|----------|------------------------|----------|--------|-------------|--------|"
compare "encode -s 8192, 9,999,999 bytes"                korvex_encode_10m base64_encode_10m "base64" "<= 1.0"
compare "encode -s 8192, 9,999,999 bytes"                korvex_encode_10m uuencode_10m "uuencode" -
compare "decode 17 parts of 8192 lines (clean)"          korvex_decode_10m base64_decode_10m "base64 -d" "<= 0.6"
compare "decode 17 parts of 8192 lines (clean)"          korvex_decode_10m uudecode_10m "uudecode" -
compare "encode 200 lines, 3,672,000 bytes (255 parts)"  korvex_encode_3m base64_encode_3m "base64" "<= 1.5"
compare "encode 200 lines, 3,672,000 bytes (255 parts)"  korvex_encode_3m uuencode_3m "uuencode" -
compare "decode 255 parts (clean)"                       korvex_decode_3m base64_decode_3m "base64 -d" -
compare "decode 255 parts, 1% of lines damaged"          korvex_decode_3m_damaged korvex_decode_3m "the clean decode" "<= 1.5"

# Peak resident memory of one run of each job (kilobytes, from /usr/bin/time -v).
peak() {  # dir command...
  local dir=$1
  shift
  (cd "$dir" && /usr/bin/time -v "$@" </dev/null >/dev/null 2>"$WORK/time.txt") || true
  awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$WORK/time.txt"
}
echo
echo "| peak resident memory, one run          |    KB |"
echo "|----------------------------------------|-------|"
printf '| %-38s | %5s |\n' "korvex encode -s 8192, 9,999,999 bytes" "$(peak "$(fresh_dir)" "$KORVEX" "$DATA/RAND10M.BIN" -s 8192)"
printf '| %-38s | %5s |\n' "korvex decode, 17 parts" "$(peak "$(fresh_dir "$DATA/parts10m")" "$KORVEX" RAND10M.L01)"
printf '| %-38s | %5s |\n' "korvex encode, 255 parts" "$(peak "$(fresh_dir)" "$KORVEX" "$DATA/RAND3M.BIN")"
d=$(fresh_dir "$DATA/damaged3m")
printf '| %-38s | %5s |\n' "korvex decode, 255 parts, 1% damaged" "$(peak "$d" "$KORVEX" RAND3M.L01)"
printf '| %-38s | %5s |\n' "base64 encode, 9,999,999 bytes" "$(peak "$(fresh_dir)" base64 "$DATA/RAND10M.BIN")"
printf '| %-38s | %5s |\n' "base64 -d, 9,999,999 bytes" "$(peak "$(fresh_dir)" base64 -d "$DATA/RAND10M.B64")"

# The restored files must be the originals, damaged or not.
echo
check_restored() {  # label, dir, original
  if cmp -s "$2/$(basename "$3")" "$3"; then echo "$1: restored file identical"; else echo "$1: restored file DIFFERS"; fi
}
d10=$(fresh_dir "$DATA/parts10m")
(cd "$d10" && "$KORVEX" RAND10M.L01 </dev/null >/dev/null 2>&1) || true
check_restored "clean decode, 17 parts" "$d10" "$DATA/RAND10M.BIN"
d=$(fresh_dir "$DATA/damaged3m")
(cd "$d" && "$KORVEX" RAND3M.L01 </dev/null >"$WORK/damaged.out" 2>&1) || true
check_restored "decode, 255 parts with 1% damaged" "$d" "$DATA/RAND3M.BIN"
tr -c '[:print:]\n' ' ' <"$WORK/damaged.out" | grep -E 'Corruptions|Inserted|Remvd|Errors' | sed 's/  */ /g' | tail -4
