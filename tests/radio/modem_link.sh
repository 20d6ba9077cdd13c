#!/usr/bin/env bash
# One message over a real software modem: a file sent by minimodem as audio, white noise added
# by sox, received by minimodem again. The channel of the radio-link tests and measurements.
#
# Usage: modem_link.sh [--baud 1200|300] [--snr DB] [--seed TEXT] SENT RECEIVED
#   --baud  1200: Bell 202 (1200/2200 Hz), 300: Bell 103 (1270/1070 Hz); both 8-N-1 (default 1200)
#   --snr   the noise level: signal over noise in dB, RMS against RMS over the whole band of the
#           48 kHz audio (default: no noise)
#   --seed  any text: the same seed gives the same noise, another seed other noise (default 0)
#
# The file is one transmission with its own carrier start, sent as a station sends a message:
# 1 s of no signal before the carrier and 0.5 s after it, the noise over all of it. RECEIVED gets
# everything the receiver printed, as it arrived: the characters it made of the noise before it
# locked onto the carrier and after it lost it are kept, nothing is stripped or added.
# The noise is seeded and reproducible (noise.sh).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/noise.sh"

baud=1200
snr=
seed=0
while [ $# -gt 2 ]; do
  case $1 in
    --baud) baud=$2 ;;
    --snr) snr=$2 ;;
    --seed) seed=$2 ;;
    *) echo "modem_link.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ $# -eq 2 ] || { echo "usage: modem_link.sh [--baud 1200|300] [--snr DB] [--seed TEXT] SENT RECEIVED" >&2; exit 2; }
case $baud in 1200 | 300) ;; *) echo "modem_link.sh: --baud is 1200 or 300" >&2; exit 2 ;; esac
sent=$1
received=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/modem-link.XXXXXX")
trap 'rm -rf "$work"' EXIT

rate=48000
amplitude=0.25
minimodem --tx --quiet -R "$rate" -f "$work/tx.wav" "$baud" <"$sent"
sox -R "$work/tx.wav" "$work/signal.wav" vol "$amplitude" pad 1 0.5
if [ -z "$snr" ]; then
  cp "$work/signal.wav" "$work/rx.wav"
else
  add_noise "$work/signal.wav" "$work/rx.wav" "$amplitude" "$snr" "$seed"
fi
minimodem --rx --quiet -f "$work/rx.wav" "$baud" >"$received"
