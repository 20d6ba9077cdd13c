#!/usr/bin/env bash
# Builds KORVEX and runs a whole round trip of examples/REPORT.TXT across a simulated channel:
# encode, damage the part files, decode with repairs, request, correct, decode again, compare.
set -euo pipefail
source "$(dirname "$0")/build.sh"

work="$top/build/example"
rm -rf "$work"
mkdir -p "$work/originator" "$work/receiver"
cp -p examples/REPORT.TXT "$work/originator/"
if [ -t 1 ] && [ "${TERM:-dumb}" != dumb ]; then bold=$'\033[1m' plain=$'\033[0m'; else bold= plain=; fi
step() { printf '\n%s==== %s%s\n' "$bold" "$*" "$plain"; }
# run_korvex ARGUMENTS...: runs korvex in the current directory, without input. On a screen
# korvex clears it for its banner and panel, which would take the step's heading with it: with
# someone at the keyboard the example waits for Enter first, so the heading is read before;
# without one (no terminal on standard input, as in CI) it never waits, and korvex writes through
# a pipe, where it clears nothing and prints its panel once at the end.
run_korvex() {
  if [ -t 1 ] && [ -t 0 ]; then
    printf '\n--- press Enter to run "korvex %s" (it clears the screen) ---' "$*"
    read -r _
    "$korvex" "$@" </dev/null
  elif [ -t 1 ]; then
    "$korvex" "$@" </dev/null 2>&1 | cat
  else
    "$korvex" "$@" </dev/null
  fi
}

step "1. The originator encodes REPORT.TXT in parts of 10 lines"
(cd "$work/originator" && run_korvex REPORT.TXT -s 10)
echo "The originator sends REPORT.L01 to REPORT.L04."

step "2. The channel damages the copies that reach the receiver"
cp "$work"/originator/REPORT.L0? "$work/receiver/"
cd "$work/receiver"
damage() { LC_ALL=C sed -i "$@"; }  # byte-wise edits of one line or a range
damage '3s/^\(.\{20\}\)./\1/' REPORT.L01                    # one character lost
damage '5s/^\(.\{40\}\)\(.\)/\1\2\2/' REPORT.L01            # one character doubled
damage '7s/^\(.\{33\}\)./\1#/' REPORT.L02                   # one character altered
damage '9s/^\(.\{10\}\)/\1x/' REPORT.L02                    # one random character added
damage '4,8d' REPORT.L03                                    # a stretch of five lines lost
damage 's/^-e:/*e:/' REPORT.L04                             # a leading "-" turned into "*"
echo "lost a character in L01, doubled one in L01, altered one in L02, added one"
echo "in L02, lost five lines of L03, starred the end line of L04"

step "3. The receiver decodes: damaged lines repaired, the lost stretch requested"
status=0
run_korvex REPORT || status=$?
echo "(exit code $status: the lost lines are asked for in REPORT.ERR, which goes back)"

step "4. The originator answers the request file REPORT.ERR with correction files"
cp REPORT.ERR "$work/originator/"
(cd "$work/originator" && run_korvex REPORT.ERR)
cp "$work"/originator/REPORT.C0? .
echo "The originator sends the correction files: $(cd "$work/originator" && echo REPORT.C0?)"

step "5. The receiver decodes both sequences side by side"
rm -f REPORT.ERR
run_korvex REPORT.C01

step "6. Compare"
cmp "$work/originator/REPORT.TXT" REPORT.TXT && echo "REPORT.TXT came back byte for byte."
echo "originator: $(date -r "$work/originator/REPORT.TXT" '+%F %T')  receiver: $(date -r REPORT.TXT '+%F %T')"
echo "(the parts carry the date as a DOS date does, to 2 seconds)"
