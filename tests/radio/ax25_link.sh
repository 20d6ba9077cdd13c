#!/usr/bin/env bash
# One message over AX.25 packet radio: a file cut into UI frames as a TNC sends them, made into
# Bell 202 audio by direwolf's gen_packets, white noise added by sox, the frames decoded back by
# direwolf's atest. The packet channel of the radio-link tests and measurements.
#
# Usage: ax25_link.sh [--paclen BYTES] [--snr DB] [--seed TEXT] [--frames FILE] SENT RECEIVED
#   --paclen  the bytes of the file in one frame (default 128, the usual packet length of a TNC)
#   --snr     the noise level as for modem_link.sh: signal over noise in dB over the whole band
#             (default: no noise)
#   --seed    any text: the same seed gives the same noise (default 0)
#   --frames  a file that gets one line: "sent=N received=M", the frames sent and received
#
# Frames that fail their check are lost whole, as a TNC drops them; RECEIVED holds the payloads
# of the frames that arrived, in the order of their arrival, and nothing else. The noise is
# seeded and reproducible (noise.sh).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/noise.sh"

paclen=128
snr=
seed=0
frames=
while [ $# -gt 2 ]; do
  case $1 in
    --paclen) paclen=$2 ;;
    --snr) snr=$2 ;;
    --seed) seed=$2 ;;
    --frames) frames=$2 ;;
    *) echo "ax25_link.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ $# -eq 2 ] || {
  echo "usage: ax25_link.sh [--paclen BYTES] [--snr DB] [--seed TEXT] [--frames FILE] SENT RECEIVED" >&2
  exit 2
}
sent=$1
received=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/ax25-link.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# The frames in the monitor form that gen_packets reads, one a line: the bytes of the payload as
# they are, but NUL, CR, LF and "<" written as <0xNN>, which it turns back into the byte. It adds
# the line's end to each payload, which atest's side takes off again. It reads lines of at most
# about 390 characters; a longer one is refused here rather than cut there.
od -An -v -tu1 -w"$paclen" "$sent" |
  awk -v limit=360 '{
    line = ""
    for (i = 1; i <= NF; ++i)
      line = line (($i == 0 || $i == 10 || $i == 13 || $i == 60) ? sprintf("<0x%02x>", $i) : sprintf("%c", $i))
    if (length(line) > limit) {
      print "ax25_link.sh: frame " NR " is " length(line) " characters long in the monitor form" > "/dev/stderr"
      exit 1
    }
    print "N0CALL>KORVEX:" line
  }' >"$work/frames.txt"
sent_frames=$(wc -l <"$work/frames.txt")

# gen_packets writes its tones at a peak of a quarter of full scale (amplitude 50 %).
amplitude=0.25
gen_packets -r 48000 -o "$work/tx.wav" "$work/frames.txt" >/dev/null 2>&1
if [ -z "$snr" ]; then
  cp "$work/tx.wav" "$work/rx.wav"
else
  add_noise "$work/tx.wav" "$work/rx.wav" "$amplitude" "$snr" "$seed"
fi

# atest -h dumps every frame that passed its check in hexadecimal, 16 bytes a row, after a line
# "U frame UI: ...": the two addresses (14 bytes), control and protocol (2), then the payload,
# whose last byte is the line end that gen_packets added.
atest -h "$work/rx.wav" >"$work/atest.txt" 2>&1
awk '
  /^U frame UI/ { hex = ""; in_frame = 1; next }
  in_frame && /^  [0-9a-f][0-9a-f][0-9a-f]:  / { hex = hex substr($0, 9, 48); next }
  in_frame && /^------/ {
    n = split(hex, bytes, " ")
    for (i = 17; i < n; ++i) printf "%s", bytes[i]
    print ""
    in_frame = 0
  }' "$work/atest.txt" >"$work/payloads.hex"
received_frames=$(wc -l <"$work/payloads.hex")
perl -ne 'chomp; print pack("H*", $_)' "$work/payloads.hex" >"$received"
[ -z "$frames" ] || echo "sent=$sent_frames received=$received_frames" >"$frames"
