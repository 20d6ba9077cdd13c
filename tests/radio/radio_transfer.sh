#!/usr/bin/env bash
# One transfer of a file over a real radio link, as two stations make it: the originator encodes
# a seeded sample file, sends every part as one message, and the receiver saves each message as
# it arrived and decodes; a request file goes back over the same link, the originator answers it,
# and the correction files come forward and are decoded. Run by the radio-link test and the
# measurement of the links (bench/radio_links.sh), which sum up the line that it prints.
#
# Usage: radio_transfer.sh KORVEX CHAR_ERRORS WORK LINK SNR MODE SEED
#   KORVEX       the korvex to run (on both sides)
#   CHAR_ERRORS  the built tests/radio/char_errors.cc, which counts the character errors of the
#                modem links
#   WORK         a directory of its own for this transfer: originator/ and receiver/ in it
#   LINK         modem1200 (Bell 202), modem300 (Bell 103) or ax25 (UI frames of 128 bytes)
#   SNR          the noise level in dB (modem_link.sh, ax25_link.sh), or "none"
#   MODE         plain, or rNN to encode with -r NN
#   SEED         a number: the sample file and the noise of every message follow from it
#
# Prints one line of fields NAME=VALUE:
#   link snr mode seed   as given
#   first                the exit status of the first decode
#   first_ok             1 when it restored the file byte for byte
#   request              1 when it wrote a request file
#   answered             the exit status of the originator's run on the request that arrived,
#                        "-" when there was none
#   second second_ok     the exit status of the decode with the correction files and 1 when it
#                        restored the file byte for byte, "-" when there were none
#   wrong                the number of decodes that ended with status 0 and wrong bytes (or no
#                        file): a fault whatever else the line says
#   messages             the messages sent, both ways
#   sent errors lead     the characters of all messages, the character errors among them, and the
#                        messages that arrived with characters before their first (modem links;
#                        0 on ax25)
#   frames lost          the frames of all messages and those lost (ax25; 0 on the modem links)
# Exits 0 when the transfer ran to its end, whatever the decodes did; 2 when a tool failed.
set -euo pipefail

[ $# -eq 7 ] || { echo "usage: radio_transfer.sh KORVEX CHAR_ERRORS WORK LINK SNR MODE SEED" >&2; exit 2; }
korvex=$1 char_errors=$2 work=$3 link=$4 snr=$5 mode=$6 seed=$7
korvex=$(cd "$(dirname "$korvex")" && pwd)/$(basename "$korvex")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The sample: 10,000 bytes of the seed's keystream, dated, in parts of 50 lines: three parts
# (50, 50 and 39 lines) of about 4 KB, 35 s of audio each at 1200 baud.
sample=SAMPLE.BIN
sample_bytes=10000
part_lines=50

case $link in
  modem1200) link_command=("$here/modem_link.sh" --baud 1200) ;;
  modem300) link_command=("$here/modem_link.sh" --baud 300) ;;
  ax25) link_command=("$here/ax25_link.sh" --paclen 128) ;;
  *) echo "radio_transfer.sh: unknown link $link" >&2; exit 2 ;;
esac
[ "$snr" = none ] || link_command+=(--snr "$snr")
case $mode in
  plain) encode_options=() ;;
  r[0-9]*) encode_options=(-r "${mode#r}") ;;
  *) echo "radio_transfer.sh: unknown mode $mode" >&2; exit 2 ;;
esac

originator=$work/originator
receiver=$work/receiver
rm -rf "$originator" "$receiver" "$originator.log" "$receiver.log"
mkdir -p "$originator" "$receiver"

messages=0 sent=0 errors=0 lead=0 frames=0 lost=0
# field NAME COUNTS: the number NAME=N of a line of counts.
field() { echo "$2" | sed 's/.*\<'"$1"'=\([0-9]*\).*/\1/'; }
# send DIRECTION FILE FROM TO: FILE of directory FROM as one message over the link, saved as it
# arrived under the same name in directory TO; its damage counted. Its noise follows from the
# seed, the direction and the name.
send() {
  local direction=$1 name=$2 from=$3 to=$4 counts
  messages=$((messages + 1))
  if [ "$link" = ax25 ]; then
    "${link_command[@]}" --seed "$seed/$direction/$name" --frames "$work/frames" \
      "$from/$name" "$to/$name" || { echo "radio_transfer.sh: the link failed on $name" >&2; exit 2; }
    counts=$(<"$work/frames")
    frames=$((frames + $(field sent "$counts")))
    lost=$((lost + $(field sent "$counts") - $(field received "$counts")))
  else
    "${link_command[@]}" --seed "$seed/$direction/$name" "$from/$name" "$to/$name" ||
      { echo "radio_transfer.sh: the link failed on $name" >&2; exit 2; }
    counts=$("$char_errors" "$from/$name" "$to/$name")
    sent=$((sent + $(field sent "$counts")))
    errors=$((errors + $(field errors "$counts")))
    [ "$(field lead "$counts")" -eq 0 ] || lead=$((lead + 1))
  fi
}

# decode DIR ARGUMENT...: korvex in DIR; its status to $status, its output to DIR.log. Its clock
# stands still (faketime), so that the stamps that the runs write in their files, and with them
# every byte that crosses the link, are the same in every transfer of the seed.
decode() {
  local dir=$1
  shift
  status=0
  (cd "$dir" && faketime -f '2024-06-15 13:00:00' "$korvex" --quiet --force "$@" </dev/null \
    >>"$dir.log" 2>&1) || status=$?
}

wrong=0
# check_restored STATUS: $restored is 1 when the receiver holds the sample byte for byte, else 0;
# a decode that ended with STATUS 0 without it counts as wrong.
check_restored() {
  restored=0
  if cmp -s "$originator/$sample" "$receiver/$sample"; then
    restored=1
  elif [ "$1" -eq 0 ]; then
    wrong=$((wrong + 1))
  fi
}

key=$(printf 'sample %s' "$seed" | sha256sum | cut -c1-32)
head -c "$sample_bytes" /dev/zero |
  openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000 \
    >"$originator/$sample"
touch -d '2024-06-15 12:34:56' "$originator/$sample"
decode "$originator" "$sample" -s "$part_lines" "${encode_options[@]}"
[ "$status" -eq 0 ] || { echo "radio_transfer.sh: the encode ended with status $status" >&2; exit 2; }

base=${sample%.*}
for file in "$originator/$base".L?? "$originator/$base".R??; do
  [ -e "$file" ] || continue
  send forward "$(basename "$file")" "$originator" "$receiver"
done
decode "$receiver" "$base"
first=$status
check_restored "$first"
first_ok=$restored

request=0 answered=- second=- second_ok=-
if [ -e "$receiver/$base.ERR" ]; then
  request=1
  send back "$base.ERR" "$receiver" "$originator"
  decode "$originator" "$base.ERR"
  answered=$status
  if [ "$answered" -eq 0 ]; then
    for file in "$originator/$base".C??; do
      [ -e "$file" ] || continue
      send forward "$(basename "$file")" "$originator" "$receiver"
    done
    decode "$receiver" "$base.C01"
    second=$status
    check_restored "$second"
    second_ok=$restored
  fi
fi

echo "link=$link snr=$snr mode=$mode seed=$seed first=$first first_ok=$first_ok request=$request" \
  "answered=$answered second=$second second_ok=$second_ok wrong=$wrong messages=$messages sent=$sent errors=$errors" \
  "lead=$lead frames=$frames lost=$lost"
