#!/usr/bin/env bash
# Transfers over real radio links, many seeds of each: minimodem at 1200 baud (Bell 202) and
# 300 baud (Bell 103) with white noise at two levels, and AX.25 UI frames through direwolf with
# about 2.6 % of them lost; plain parts and parts with -r 10. Each transfer is
# tests/radio/radio_transfer.sh: a sample of three parts sent as messages captured as they
# arrived, decoded, a request file sent back over the same link and answered, the correction
# files sent and decoded. Prints per link, level and mode the share restored in one pass, the
# requests answered, the share restored after one round, the measured character error rate or
# frame loss, and every decode that ended with status 0 and wrong bytes (as a FAULT line, and
# the script then ends with status 1).
#
# Usage: bench/radio_links.sh [KORVEX] [RUNS]
#   KORVEX  the korvex to measure (default: the release preset's, built first)
#   RUNS    seeds per link, level and mode, 1 to RUNS (default 40)
# JOBS=n runs n transfers at once (default: the cores less one). LINKS="LINK:SNR ..." measures
# those links and levels only (the links of tests/radio/radio_transfer.sh, SNR in dB or none).
# KEEP=dir keeps every transfer's directories there (otherwise only those of faults are kept,
# under a directory that is named).
#
# The levels: signal over noise in dB over the whole band of the 48 kHz audio (noise.sh), chosen
# for character error rates of about 1e-4 and 1.6e-3 on parts of 50 lines (about 4 KB, 30 s of
# audio at 1200 baud) and for 2.6 % of 128-byte frames lost; the table gives the rate measured in
# the run. Characters that the modem printed before the carrier lock and after it are not
# counted as errors: the "lead" column gives the share of messages that had such characters.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KORVEX=${1:-}
RUNS=${2:-40}
JOBS=${JOBS:-$(($(nproc) > 1 ? $(nproc) - 1 : 1))}
LINKS=${LINKS:-"modem1200:none modem1200:3 modem1200:0.25 modem300:-0.3 modem300:-1.7 ax25:0.6"}
MODES="plain r10"

for tool in minimodem sox openssl gen_packets atest faketime; do
  command -v "$tool" >/dev/null || {
    echo "radio_links.sh: $tool is missing: tools/install_packages.sh installs it" >&2
    exit 1
  }
done
if [ -z "$KORVEX" ]; then
  (cd "$ROOT" && cmake --preset release >/dev/null &&
    cmake --build --preset release --target korvex korvex_table_file >/dev/null)
  KORVEX="$ROOT/build/release/bin/korvex"
fi
KORVEX=$(cd "$(dirname "$KORVEX")" && pwd)/$(basename "$KORVEX")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvex-radio.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$WORK/char_errors" "$ROOT/tests/radio/char_errors.cc"
RUNS_DIR=${KEEP:-$WORK/runs}
mkdir -p "$RUNS_DIR"

for link_level in $LINKS; do
  for mode in $MODES; do
    for seed in $(seq 1 "$RUNS"); do
      echo "${link_level%%:*} ${link_level#*:} $mode $seed"
    done
  done
done >"$WORK/jobs"

echo "korvex: $KORVEX"
echo "$(wc -l <"$WORK/jobs") transfers, seeds 1 to $RUNS, $JOBS at once"
start=$(date +%s)
# Each job, LINK SNR MODE SEED after the fixed arguments, in a directory of its own.
xargs -P "$JOBS" -L 1 sh -c '
  dir=$1/$5_$6_$7_$8
  mkdir -p "$dir"
  bash "$2/tests/radio/radio_transfer.sh" "$3" "$4" "$dir" "$5" "$6" "$7" "$8" ||
    echo "link=$5 snr=$6 mode=$7 seed=$8 FAILED"
' transfer "$RUNS_DIR" "$ROOT" "$KORVEX" "$WORK/char_errors" <"$WORK/jobs" >"$WORK/results"
elapsed=$(($(date +%s) - start))
sort -o "$WORK/results" "$WORK/results"

echo
awk -f "$ROOT/tests/radio/radio_summary.awk" "$WORK/results"
echo
echo "one pass: restored by the first decode; requests: first decodes that wrote a request file;"
echo "answered: of those, answered by the originator (status 0) after crossing the link back;"
echo "one round: restored in one pass or after the correction files came forward and were decoded."
echo "wall time: ${elapsed} s for $(wc -l <"$WORK/jobs") transfers"

status=0
if grep -q FAILED "$WORK/results"; then
  echo "transfers that did not run to their end (a tool failed):" >&2
  grep FAILED "$WORK/results" >&2
  status=1
fi
if awk '/ wrong=/ && !/ wrong=0 /' "$WORK/results" | grep -q .; then
  echo "FAULT: decodes that ended with status 0 and wrong bytes:" >&2
  awk '/ wrong=/ && !/ wrong=0 /' "$WORK/results" >&2
  if [ -z "${KEEP:-}" ]; then
    faults=$(mktemp -d "${TMPDIR:-/tmp}/korvex-radio-faults.XXXXXX")
    awk '/ wrong=/ && !/ wrong=0 /' "$WORK/results" |
      sed 's/^link=\([^ ]*\) snr=\([^ ]*\) mode=\([^ ]*\) seed=\([^ ]*\) .*/\1_\2_\3_\4/' |
      while read -r run; do cp -R "$RUNS_DIR/$run" "$faults/"; done
    echo "their files are kept in $faults" >&2
  fi
  status=1
fi
exit "$status"
