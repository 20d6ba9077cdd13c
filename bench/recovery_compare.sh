#!/usr/bin/env bash
# Whole-process cost of the recovery files for a 9,999,999-byte file of random bytes at -s 8192:
# the encode with -r 10 against the same encode without -r; the decode that rebuilds 10 % of the
# data lines (one lost stretch and scattered single lines, about half each) against the clean
# decode of the complete parts; the same loss repaired by par2 from 10 % of recovery data; and
# the peak RSS of each run.
#
# Usage: bench/recovery_compare.sh [RUNS] [PAR2_RUNS]
#   RUNS       pairs per row of korvex against itself (default 11), the two runs of a pair one
#              after the other
#   PAR2_RUNS  pairs per row of korvex against par2 (default 11)
# KORVEX=path measures that binary instead of the release preset (built first otherwise).
# The ratio of a pair is the second run's wall time over the first's; min / median / max over
# the pairs. Every recovering decode and every par2 repair must restore the file byte for byte.
#
# par2 gets the block size it picks itself for this file (2000 blocks of 5000 bytes, 200
# recovery blocks at -r10): a block per line, 72 bytes, would be 138,889 blocks, beyond the
# 32,768 that par2 allows, and its time grows with blocks times recovery blocks (its create on
# one thread: 1.1 s at 5000 bytes, 5.9 s at 1000, 39 s and 214 MB at the smallest, 308). Its blocks are so large that the lines lost as scattered
# single lines, destroyed at the same byte offsets, leave 41 of its 2000 blocks whole: it cannot
# repair them. So its timed repair is of the same stretch of bytes and, for the single lines,
# whole blocks at the offsets of some of them, as many as its 200 recovery blocks allow (about
# 10 % of the file's bytes again); the same bytes as the lost lines are tried once and its
# verdict printed.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${1:-11}
PAR2_RUNS=${2:-11}
if [ -z "${KORVEX:-}" ]; then
  (cd "$ROOT" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target korvex korvex_table_file >/dev/null)
  KORVEX="$ROOT/build/release/bin/korvex"
fi
export KOE="$ROOT/build/release/share/korvex"  # the table file of bit-error correction
[ -f "$KOE/KORVEX.OVL" ] || (cd "$ROOT" && cmake --build --preset release --target korvex_table_file >/dev/null)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-recovery.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/damage_lines" "$ROOT/bench/damage_lines.cc"
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/recovery_losses" "$ROOT/bench/recovery_losses.cc"

# Peak RSS in KB of a command: /usr/bin/time, or where it is missing the maximum resident set
# that the kernel keeps for the process and reports to its parent (VmHWM of a process is gone
# once it has exited, so the wrapper takes it from wait4).
if [ -x /usr/bin/time ]; then
  peak_rss() { /usr/bin/time -f %M -o "$WORK/.rss" "$@" </dev/null >/dev/null 2>&1 || true; cat "$WORK/.rss"; }
else
  cat >"$WORK/peak_rss.cc" <<'EOF'
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
EOF
  "${CXX:-c++}" -O2 -o "$WORK/peak_rss" "$WORK/peak_rss.cc"
  peak_rss() { "$WORK/peak_rss" "$@"; }
fi

# The data file and its parts: 9,999,999 bytes, 138,889 data lines in 17 parts, with -r 10 also
# 13,889 recovery lines in BIG.R01 and BIG.R02 (600 stripes).
DATA="$WORK/BIG.BIN"
"$WORK/damage_lines" random 9999999 5 "$DATA"
DATA_LINES=$(((9999999 + 71) / 72))
IN="$WORK/in"
mkdir -p "$IN/encoded" "$IN/clean" "$IN/clean-r" "$IN/lost"
(cd "$IN/encoded" && "$KORVEX" "$DATA" -s 8192 -r 10 </dev/null >/dev/null 2>&1)
ln "$IN"/encoded/BIG.L* "$IN/clean/"
ln "$IN"/encoded/BIG.[LR]* "$IN/clean-r/"
cp "$IN"/encoded/BIG.[LR]* "$IN/lost/"
# 10 % of the data lines, every stripe losing as many lines as it has recovery lines.
"$WORK/recovery_losses" choose "$DATA_LINES" 10 7 "$WORK/lost.txt"
"$WORK/recovery_losses" parts "$WORK/lost.txt" 8192 "$IN"/lost/BIG.L*

# One run in a fresh directory; prints the wall microseconds.
#   encode ARGS       korvex encodes the data file at -s 8192 with ARGS
#   decode INPUT      korvex decodes the files of INPUT
#   par2-create       par2 makes 10 % of recovery data for the data file
#   par2-repair KIND  par2 repairs the data file damaged as KIND, beside its recovery data
# A decode and a repair must restore the data file byte for byte, with exit 0; a run that does
# not leaves the mark that fails the script (the runs are made in subshells). par2 runs on one
# thread, as the korvex decode does: its threads wait for work by spinning, and on this shared
# machine that made the same repair take from 0.5 to 23 s.
FAILED="$WORK/failed"
run_once() {  # job [argument]
  local dir t0 t1 status=0 restored=
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  case $1 in
    decode) ln "$IN/$2"/BIG.* "$dir"/ ;;
    par2-create) ln "$DATA" "$dir/BIG.BIN" ;;
    par2-repair) cp "$PAR/$2/BIG.BIN" "$dir/" && ln "$PAR"/set/*.par2 "$dir/" ;;
  esac
  t0=$(date +%s%N)
  case $1 in
    encode)
      # shellcheck disable=SC2086
      (cd "$dir" && exec "$KORVEX" "$DATA" -s 8192 $2 </dev/null >/dev/null 2>&1) || status=$?
      ;;
    decode)
      (cd "$dir" && exec "$KORVEX" BIG.L01 </dev/null >/dev/null 2>&1) || status=$?
      restored=BIG.BIN
      ;;
    par2-create)
      (cd "$dir" && exec par2 create -q -t1 -r10 BIG.par2 BIG.BIN </dev/null >/dev/null 2>&1) || status=$?
      ;;
    par2-repair)
      (cd "$dir" && exec par2 repair -q -t1 BIG.par2 </dev/null >/dev/null 2>&1) || status=$?
      restored=BIG.BIN
      ;;
  esac
  t1=$(date +%s%N)
  if [ "$status" != 0 ] || { [ -n "$restored" ] && ! cmp -s "$dir/$restored" "$DATA"; }; then
    echo "$1 $2: NOT done (exit $status)" >&2
    touch "$FAILED"
  fi
  rm -rf "$dir"
  echo $(((t1 - t0) / 1000))
}

summary() { sort -n | awk '{v[NR] = $1} END {printf "%.2f / %.2f / %.2f", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[NR]}'; }
median() { sort -n | awk '{v[NR] = $1} END {printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One row: pairs in turn, A then B; the median times of A and B in ms and the ratio B / A of each
# pair, min / median / max.
row() {  # label-a label-b pairs a-job a-arg b-job b-arg
  local i ta tb
  : >"$WORK/a.times"
  : >"$WORK/b.times"
  : >"$WORK/ratios"
  for ((i = 0; i < $3; i++)); do
    ta=$(run_once "$4" "$5")
    tb=$(run_once "$6" "$7")
    echo "$ta" >>"$WORK/a.times"
    echo "$tb" >>"$WORK/b.times"
    awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.4f\n", b / a}' >>"$WORK/ratios"
  done
  printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" \
    "$(awk '{print $1 / 1000}' "$WORK/a.times" | median)" \
    "$(awk '{print $1 / 1000}' "$WORK/b.times" | median)" "$(summary <"$WORK/ratios")"
}

echo
echo "$RUNS pairs per row (A, B, A, B, ...): wall time of B over A"
echo "| A | B | A median ms | B median ms | B / A min / median / max |"
echo "|---|---|---|---|---|"
row "encode -s 8192" "encode -s 8192 -r 10" "$RUNS" encode "" encode "-r 10"
row "clean decode, parts alone" "complete parts and recovery files (digest checked)" "$RUNS" \
  decode clean decode clean-r
row "clean decode, parts alone" "10 % of the data lines lost, rebuilt" "$RUNS" decode clean decode lost

# par2 on the same file: its recovery data made once for the repairs, and the two damaged files.
if command -v par2 >/dev/null; then
  PAR="$WORK/par2"
  mkdir -p "$PAR/set" "$PAR/blocks" "$PAR/bytes"
  ln "$DATA" "$PAR/set/BIG.BIN"
  (cd "$PAR/set" && par2 create -t1 -r10 BIG.par2 BIG.BIN </dev/null >"$PAR/create.out" 2>&1)
  rm "$PAR/set/BIG.BIN"
  BLOCK=$(tr '\r' '\n' <"$PAR/create.out" | awk '/^Block size:/ {print $3}')
  RECOVERY_BLOCKS=$(tr '\r' '\n' <"$PAR/create.out" | awk '/^Recovery block count:/ {print $4}')
  echo
  echo "par2 -r10: blocks of $BLOCK bytes, $RECOVERY_BLOCKS recovery blocks"
  cp "$DATA" "$PAR/bytes/BIG.BIN"
  "$WORK/recovery_losses" bytes "$WORK/lost.txt" "$PAR/bytes/BIG.BIN"
  cp "$DATA" "$PAR/blocks/BIG.BIN"
  echo -n "par2 input: "
  "$WORK/recovery_losses" blocks "$WORK/lost.txt" "$BLOCK" "$RECOVERY_BLOCKS" "$PAR/blocks/BIG.BIN"
  # The same bytes as the lost lines, once: par2's verdict.
  dir=$(mktemp -d "$WORK/run.XXXXXX")
  cp "$PAR/bytes/BIG.BIN" "$dir/" && ln "$PAR"/set/*.par2 "$dir/"
  status=0
  (cd "$dir" && exec par2 repair -t1 BIG.par2 </dev/null >"$dir/.out" 2>&1) || status=$?
  echo "par2 repair of the same bytes as the lost lines: exit $status;" \
    "$(tr '\r' '\n' <"$dir/.out" | grep -E 'data blocks available|more recovery blocks' | tr '\n' ' ')"
  rm -rf "$dir"
  echo
  echo "$PAR2_RUNS pairs per row (A, B, A, B, ...): wall time of B over A"
  echo "| A | B | A median ms | B median ms | B / A min / median / max |"
  echo "|---|---|---|---|---|"
  row "korvex encode -s 8192 -r 10" "par2 create -r10" "$PAR2_RUNS" encode "-r 10" par2-create ""
  row "korvex decode rebuilding 10 % of the lines" "par2 repair of 10 % of the bytes" \
    "$PAR2_RUNS" decode lost par2-repair blocks
else
  echo "par2 not found: its rows are left out"
fi

# Peak RSS, the median of five runs each.
rss_of() {  # label command...
  local label=$1 i dir
  shift
  for ((i = 0; i < 5; i++)); do
    dir=$(mktemp -d "$WORK/rss.XXXXXX")
    [ -n "${RSS_INPUT:-}" ] && ln "$IN/$RSS_INPUT"/BIG.* "$dir/"
    (cd "$dir" && peak_rss "$@")
    rm -rf "$dir"
  done | median | xargs printf '| %s | %.0f |\n' "$label"
}
echo
echo "Peak RSS (KB, median of 5)"
echo "| run | peak RSS |"
echo "|---|---|"
RSS_INPUT='' rss_of "encode -s 8192" "$KORVEX" "$DATA" -s 8192
RSS_INPUT='' rss_of "encode -s 8192 -r 10" "$KORVEX" "$DATA" -s 8192 -r 10
RSS_INPUT=clean rss_of "clean decode, parts alone" "$KORVEX" BIG.L01
RSS_INPUT=clean-r rss_of "decode, complete parts and recovery files" "$KORVEX" BIG.L01
RSS_INPUT=lost rss_of "decode rebuilding 10 % of the lines" "$KORVEX" BIG.L01
[ ! -e "$FAILED" ]
