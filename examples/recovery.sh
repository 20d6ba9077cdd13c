#!/usr/bin/env bash
# Builds KORVEX and sends a file with recovery files (-r 10) across a simulated channel twice:
# once a whole part is lost and rebuilt in the same run, without a request; once more is lost
# than the recovery lines rebuild, and the request asks only for what they still lack.
set -euo pipefail
source "$(dirname "$0")/build.sh"

work="$top/build/example-recovery"
rm -rf "$work"
mkdir -p "$work/originator" "$work/receiver-1" "$work/receiver-2"
if [ -t 1 ] && [ "${TERM:-dumb}" != dumb ]; then bold=$'\033[1m' plain=$'\033[0m'; else bold='' plain=''; fi
step() { printf '\n%s==== %s%s\n' "$bold" "$*" "$plain"; }
# The lines of a part or recovery file that carry data: all but the header, the trailer and the
# three end lines (and, in a recovery file, the two manifest lines).
data_lines() { echo $(($(wc -l <"$1") - 5)); }

# A station log of 1,000 lines of 72 bytes: 72,000 bytes, exactly 1,000 data lines. It is made
# here, the same on every run, so that nothing large is bundled.
cd "$work/originator"
LC_ALL=C awk 'BEGIN {
  split("DL1ABC G4XYZ F5KTR OH2BH JA1NUT VK2DX W1AW EA4ZK SP9KAT OK1RR", calls, " ")
  split("FT8 CW SSB RTTY PSK31", modes, " ")
  split("1.840 3.573 7.074 10.136 14.074 18.100 21.074 28.074", bands, " ")
  seed = 4711
  for (i = 1; i <= 1000; i++) {
    seed = (seed * 75 + 74) % 65537; call = calls[seed % 10 + 1]
    seed = (seed * 75 + 74) % 65537; mode = modes[seed % 5 + 1]
    seed = (seed * 75 + 74) % 65537; band = bands[seed % 8 + 1]
    seed = (seed * 75 + 74) % 65537; report = seed % 40 - 24
    line = sprintf("%04d 2026-03-%02d %02d:%02dZ %-7s %7s MHz %-5s %+03d dB  73, tnx QSO", i,
                   int((i - 1) / 40) + 1, int(i / 60) % 24, i % 60, call, band, mode, report)
    printf "%-71.71s\n", line
  }
}' >LOGBOOK.TXT
touch -d '2026-03-26 18:30:00' LOGBOOK.TXT

step "1. The originator encodes LOGBOOK.TXT ($(wc -c <LOGBOOK.TXT) bytes) in parts of 100 lines, with -r 10"
"$korvex" LOGBOOK.TXT -s 100 -r 10 </dev/null
parts=$(find . -name 'LOGBOOK.L??' | wc -l)
echo "$parts part files of $(data_lines LOGBOOK.L01) data lines each, and LOGBOOK.R01 with" \
  "$(($(data_lines LOGBOOK.R01) - 2)) recovery lines: 10 % more lines to send."

step "2. The first channel loses the whole part LOGBOOK.L04 and damages a few characters"
cd "$work/receiver-1"
cp "$work"/originator/LOGBOOK.L?? "$work"/originator/LOGBOOK.R01 .
rm LOGBOOK.L04
LC_ALL=C sed -i '12s/^\(.\{30\}\)./\1/' LOGBOOK.L02          # one character lost
LC_ALL=C sed -i '40s/^\(.\{50\}\)./\1#/' LOGBOOK.L09         # one character altered
echo "lost LOGBOOK.L04 (100 data lines), a character of L02 and one of L09 damaged"

step "3. The receiver decodes in one pass: the lost part is rebuilt from LOGBOOK.R01"
status=0
"$korvex" LOGBOOK </dev/null || status=$?
echo "(exit code $status)"
if [ "$status" -ne 0 ] || [ -e LOGBOOK.ERR ]; then echo "expected the file restored without a request" >&2; exit 1; fi
cmp "$work/originator/LOGBOOK.TXT" LOGBOOK.TXT && echo "LOGBOOK.TXT came back byte for byte, no request file written."

step "4. The second channel loses LOGBOOK.L04 and LOGBOOK.L07: 200 lines, twice what the recovery lines rebuild"
cd "$work/receiver-2"
cp "$work"/originator/LOGBOOK.L?? "$work"/originator/LOGBOOK.R01 .
rm LOGBOOK.L04 LOGBOOK.L07
status=0
"$korvex" LOGBOOK </dev/null || status=$?
echo "(exit code $status)"
if [ "$status" -ne 1 ] || [ ! -e LOGBOOK.ERR ]; then echo "expected a request file" >&2; exit 1; fi

step "5. The originator answers the request file LOGBOOK.ERR with correction files"
cp LOGBOOK.ERR "$work/originator/"
(cd "$work/originator" && "$korvex" LOGBOOK.ERR </dev/null)
asked=0
for c in "$work"/originator/LOGBOOK.C??; do asked=$((asked + $(data_lines "$c"))); done
echo "The correction files carry $asked lines of the 200 lost: the recovery lines rebuild the rest."
cp "$work"/originator/LOGBOOK.C?? .

step "6. The receiver decodes the parts, the correction files and the recovery file together"
rm LOGBOOK.ERR
"$korvex" LOGBOOK.C01 </dev/null
cmp "$work/originator/LOGBOOK.TXT" LOGBOOK.TXT && echo "LOGBOOK.TXT came back byte for byte."
echo "originator: $(date -r "$work/originator/LOGBOOK.TXT" '+%F %T')  receiver: $(date -r LOGBOOK.TXT '+%F %T')"
