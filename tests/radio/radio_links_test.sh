#!/usr/bin/env bash
# Whole-program transfers over real radio links, seeded: minimodem at 1200 baud (Bell 202) and
# 300 baud (Bell 103) with white noise at character error rates of about 1e-4 and 1.6e-3, and
# AX.25 frames through direwolf with about 2.6 % of them lost; plain parts and parts with -r 10,
# each message captured as it arrived, a request file sent back over the same link. Asserts the
# share restored in one pass, the requests answered, that the links damaged what they carried as
# calibrated, and that no decode ends with status 0 and wrong bytes.
#
# Usage: radio_links_test.sh KORVEX CHAR_ERRORS [SEEDS]
#   CHAR_ERRORS  the built tests/radio/char_errors.cc; SEEDS per link, level and mode (default 20)
# Exits 77 when a tool of the links is missing.
set -euo pipefail

korvex=$1 char_errors=$2 seeds=${3:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in minimodem sox openssl gen_packets atest faketime; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: $tool is missing (tools/install_packages.sh installs it)"
    exit 77
  }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-radio-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The links and levels (signal over noise in dB, noise.sh), calibrated on parts of 50 lines:
# 1200 baud at 3 dB about 1e-4 errors per character, at 0.25 dB about 1.6e-3; 300 baud at
# -0.3 dB about 1e-4, at -1.7 dB about 1.6e-3; AX.25 at 0.6 dB about 2.6 % of 128-byte frames
# lost. The modem's characters before its carrier lock are not counted among the errors.
for seed in $(seq 1 "$seeds"); do
  for link_level in modem1200:3 modem1200:0.25 modem300:-0.3 modem300:-1.7; do
    for mode in plain r10; do echo "${link_level%%:*} ${link_level#*:} $mode $seed"; done
  done
  echo "ax25 0.6 r10 $seed"
done >"$work/jobs"

jobs=$(($(nproc) > 2 ? $(nproc) - 1 : 2))
start=$(date +%s)
# Each job, LINK SNR MODE SEED after the fixed arguments, in a directory of its own.
xargs -P "$jobs" -L 1 sh -c '
  dir=$1/$5_$6_$7_$8
  mkdir -p "$dir"
  bash "$2/radio_transfer.sh" "$3" "$4" "$dir" "$5" "$6" "$7" "$8" ||
    echo "link=$5 snr=$6 mode=$7 seed=$8 FAILED"
' transfer "$work" "$here" "$korvex" "$char_errors" <"$work/jobs" >"$work/results" 2>"$work/errors"
echo "$(wc -l <"$work/jobs") transfers, seeds 1 to $seeds, in $(($(date +%s) - start)) s"
sort -o "$work/results" "$work/results"
echo
awk -f "$here/radio_summary.awk" "$work/results"
echo
awk -f "$here/radio_summary.awk" -v format=fields "$work/results" >"$work/summary"

passed=0 failed=0
check() {
  if [ "$1" = 1 ]; then
    echo "PASS: $2"
    passed=$((passed + 1))
  else
    echo "FAIL: $2"
    failed=$((failed + 1))
  fi
}
# value LINK SNR MODE FIELD: that field of the summary.
value() {
  awk -v key="link=$1 snr=$2 mode=$3 " -v name="$4" '
    index($0, key) == 1 {
      for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) print substr($i, length(name) + 2)
    }' "$work/summary"
}
# at_least LINK SNR MODE FIELD PERCENT WHAT
at_least() {
  local got
  got=$(value "$1" "$2" "$3" "$4")
  check "$(awk -v g="$got" -v w="$5" 'BEGIN { print (g != "-" && g != "" && g + 0 >= w) ? 1 : 0 }')" \
    "$6 over $1 at $2 dB, $3: $got % (at least $5 %)"
}
# within LINK SNR MODE FIELD LOW HIGH WHAT
within() {
  local got
  got=$(value "$1" "$2" "$3" "$4")
  check "$(awk -v g="$got" -v l="$5" -v h="$6" 'BEGIN { print (g != "-" && g + 0 >= l && g + 0 <= h) ? 1 : 0 }')" \
    "$7 over $1 at $2 dB, $3: $got (from $5 to $6)"
}

check "$(grep -q FAILED "$work/results" && echo 0 || echo 1)" "every transfer ran to its end"
grep FAILED "$work/results" || true
[ ! -s "$work/errors" ] || { echo "what the tools said:"; sort "$work/errors" | uniq -c | head -20; }
wrong=$(awk '/ wrong=/ && !/ wrong=0 /' "$work/results")
check "$([ -z "$wrong" ] && echo 1 || echo 0)" "no decode ended with status 0 and wrong bytes"
[ -z "$wrong" ] || echo "$wrong"

# The links damage what they carry as calibrated: the figures below are of a noisy channel.
for modem in modem1200:3:plain modem1200:0.25:plain modem300:-0.3:plain modem300:-1.7:plain; do
  IFS=: read -r link level mode <<<"$modem"
  case $level in 3 | -0.3) low=2e-5 high=4e-4 ;; *) low=6e-4 high=5e-3 ;; esac
  within "$link" "$level" "$mode" cer "$low" "$high" "character errors per character"
done
within ax25 0.6 r10 loss 1 6 "percent of the frames lost"

# What the transfers must achieve, at both rates of each modem.
for link_level in modem1200:3 modem300:-0.3; do
  at_least "${link_level%%:*}" "${link_level#*:}" plain one_pass 80 "restored in one pass"
  at_least "${link_level%%:*}" "${link_level#*:}" r10 one_pass 95 "restored in one pass"
done
for link_level in modem1200:0.25 modem300:-1.7; do
  at_least "${link_level%%:*}" "${link_level#*:}" r10 one_pass 85 "restored in one pass"
done
at_least ax25 0.6 r10 one_pass 95 "restored in one pass"
# Requests that crossed the link back are answered by the originator, 90 % of them over the
# 1200-baud link and AX.25; where a run wrote none, there is nothing to answer. At 300 baud the
# same error rate comes in longer bursts, which destroy a request line now and then beyond any
# repair (a request is then refused, rightly): 85 %.
while read -r line; do
  link=$(echo "$line" | sed 's/.*link=\([^ ]*\).*/\1/')
  level=$(echo "$line" | sed 's/.* snr=\([^ ]*\).*/\1/')
  mode=$(echo "$line" | sed 's/.* mode=\([^ ]*\).*/\1/')
  target=90
  [ "$link" != modem300 ] || target=85
  [ "$(value "$link" "$level" "$mode" requests)" -eq 0 ] ||
    at_least "$link" "$level" "$mode" answered "$target" "requests answered"
done <"$work/summary"

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
