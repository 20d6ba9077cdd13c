#!/usr/bin/env bash
# Whole-process cost of the mail paths: the decode of a 9 MB transfer whose parts went through
# each transformation that the decoder undoes, against the decode of the same parts as sent, and
# the decode as sent against an earlier build's.
#
# Usage: bench/mail_path_compare.sh [RUNS] [OTHER_KORVEX]
#   RUNS          pairs per row (default 11): an as-sent decode and a transformed one in turn
#   OTHER_KORVEX  an earlier build: its decode of the parts as sent is measured in turn with
#                 this build's, and its outputs (files, standard output, standard error, exit
#                 status) must equal this build's there
# KORVEX=path measures that binary instead of the release preset (built first otherwise).
# The ratio of a pair is the transformed decode's time over the as-sent decode's (the same data
# file restored); min / median / max over the pairs. Every transformed decode must restore the
# file byte for byte, with all counters 0. Runs on one core when taskset is there.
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
PIN=()
command -v taskset >/dev/null && PIN=(taskset -c "$(($(nproc) - 1))")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-mail.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"

# The parts as sent: 9,437,184 pseudo-random bytes at 1000 lines per part (as decode_bench),
# 132 parts.
IN="$WORK/in"
mkdir -p "$IN/as-sent"
"$WORK/damage_lines" random 9437184 9 "$WORK/RAND.BIN"
(cd "$IN/as-sent" && "$KORVEX" "$WORK/RAND.BIN" -s 1000 </dev/null >/dev/null 2>&1)

# Each transformation as the tool that does it on Linux does it, part by part. Windows-1252 and
# quoted-printable need Python (iconv refuses the five bytes that Windows-1252 leaves undefined;
# gateways give them the code points of their values); without it those rows are left out.
CP1252_TO_UTF8='import sys
d = sys.stdin.buffer.read()
sys.stdout.buffer.write("".join(chr(b) if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
                                else bytes([b]).decode("cp1252") for b in d).encode("utf-8"))'
declare -A FILTER=(
  [latin1]='iconv -f ISO-8859-1 -t UTF-8'
  [cp437]='iconv -f CP437 -t UTF-8'
  [cp850]='iconv -f CP850 -t UTF-8'
  [quoted]="sed 's/^/> /'"
  [wrapped72]='fold -w 72'
  [wrapped76]='fold -w 76'
  [byte-order]="printf '\\357\\273\\277'; cat"
  [crcrlf]="sed 's/\\r\$/\\r\\r/'"
  [mail-header]='for i in $(seq 40); do echo "Received: from relay$i.example.org"; done; echo; cat'
)
KINDS="latin1 cp437 cp850 quoted wrapped72 wrapped76 byte-order crcrlf mail-header"
if command -v python3 >/dev/null; then
  FILTER[cp1252]="python3 -c '$CP1252_TO_UTF8'"
  FILTER[quoted-printable]='python3 -m quopri'
  FILTER[cp1252-quoted-printable]="python3 -c '$CP1252_TO_UTF8' | python3 -m quopri"
  KINDS="latin1 cp1252 cp437 cp850 quoted-printable cp1252-quoted-printable quoted wrapped72 wrapped76 byte-order crcrlf mail-header"
fi
for kind in $KINDS; do
  mkdir -p "$IN/$kind"
  for part in "$IN"/as-sent/RAND.L*; do
    sh -c "${FILTER[$kind]}" <"$part" >"$IN/$kind/$(basename "$part")"
  done
done
# Two parts in each file: RAND.L01 holds parts 1 and 2, RAND.L03 parts 3 and 4, ...
mkdir -p "$IN/two-in-one"
parts=("$IN"/as-sent/RAND.L*)
for ((k = 0; k < ${#parts[@]}; k += 2)); do
  cat "${parts[@]:k:2}" >"$IN/two-in-one/$(basename "${parts[k]}")"
done
KINDS="$KINDS two-in-one"

bytes_of() { cat "$IN/$1"/RAND.L* | wc -c; }

# One run of BINARY on the parts of INPUT in a fresh directory; prints the wall microseconds, or
# with KEEP the directory with standard output and error and the exit status.
run_once() {  # binary input [keep]
  local dir t0 t1 status=0
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  ln "$IN/$2"/RAND.L* "$dir"/
  t0=$(date +%s%N)
  (cd "$dir" && exec "${PIN[@]}" "$1" RAND.L01 </dev/null >"$dir/.stdout" 2>"$dir/.stderr") || status=$?
  t1=$(date +%s%N)
  if [ $# -ge 3 ]; then
    echo "$status" >"$dir/.status"
    echo "$dir"
  else
    rm -rf "$dir"
    echo $(((t1 - t0) / 1000))
  fi
}

# Every transformed decode restores the file and counts nothing.
failed=0
for kind in as-sent $KINDS; do
  dir=$(run_once "$KORVEX" "$kind" keep)
  if ! cmp -s "$dir/RAND.BIN" "$WORK/RAND.BIN" || [ "$(cat "$dir/.status")" != 0 ] ||
    ! grep -aq 'Errors Total ......   0' "$dir/.stdout"; then
    echo "$kind: NOT restored as sent (status $(cat "$dir/.status"))"
    failed=1
  fi
  rm -rf "$dir"
done
if [ -n "$OTHER" ]; then
  for attempt in 1 2 3; do
    a=$(run_once "$KORVEX" as-sent keep)
    b=$(run_once "$OTHER" as-sent keep)
    if diff -r "$a" "$b" >/dev/null; then break; fi
    if [ "$attempt" = 3 ]; then
      echo "outputs DIFFER on as-sent:"
      diff -r "$a" "$b" | head -5 || true
      failed=1
    fi
    rm -rf "$a" "$b"
  done
  rm -rf "$a" "$b"
fi

summary() { sort -n | awk '{v[NR] = $1} END {printf "%.3f / %.3f / %.3f", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[NR]}'; }

# Pairs in turn: BASE_BINARY on BASE_INPUT, then BINARY on INPUT; the ratio of each pair.
measure() {  # base-binary base-input binary input
  local i tb tt
  for ((i = 0; i < RUNS; i++)); do
    tb=$(run_once "$1" "$2")
    tt=$(run_once "$3" "$4")
    awk -v t="$tt" -v b="$tb" 'BEGIN {printf "%.4f\n", t / b}'
  done | summary
}

echo
echo "$RUNS pairs per row (as sent, transformed, as sent, ...); time of the transformed decode over the as-sent one"
echo "as sent: $(bytes_of as-sent) bytes of part files, $(ls "$IN"/as-sent | wc -l) parts"
echo "| transformation | bytes of part files | min / median / max |"
echo "|---|---|---|"
if [ -n "$OTHER" ]; then
  printf '| as sent, this build over the other | %d | %s |\n' "$(bytes_of as-sent)" \
    "$(measure "$OTHER" as-sent "$KORVEX" as-sent)"
fi
for kind in $KINDS; do
  printf '| %s | %d | %s |\n' "$kind" "$(bytes_of "$kind")" "$(measure "$KORVEX" as-sent "$KORVEX" "$kind")"
done
exit "$failed"
