#!/usr/bin/env bash
# A transfer through a real packet-radio mailbox: the F6FBB BBS (Debian's fbb, xfbbd) set up in
# a directory of its own, in a network namespace of its own with only the loopback interface,
# its telnet port on it. A user posts the parts of a sample as one message each, reads them back
# with the mailbox's paging on, saves the session as a terminal program does and cuts it into
# one file per message, which korvex decodes. Run by the radio-link tests.
#
# Usage: bbs_transfer.sh KORVEX WORK [BYTES]
#   KORVEX  the korvex to run
#   WORK    a directory of its own: the mailbox's files, the originator's and the receiver's
#   BYTES   the size of the sample (default 10000: three parts of 50 lines)
# Prints one line "first=STATUS restored=0|1 wrong=0|1 pager=N": the decode's exit status, 1
# when it restored the sample byte for byte, 1 when it ended 0 without doing so (a fault), and
# the pager prompts in the reading session. Ends 0 when the transfer ran to its end, 77 when a
# tool is missing, 2 when the mailbox could not be set up or talked to.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: bbs_transfer.sh KORVEX WORK [BYTES]" >&2; exit 2; }
korvex=$1 work=$2 bytes=${3:-10000}
korvex=$(cd "$(dirname "$korvex")" && pwd)/$(basename "$korvex")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

for tool in xfbbd xfbbC python3 unshare ip openssl; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || {
    echo "SKIP: $tool is missing (tools/install_packages.sh installs it)"
    exit 77
  }
done
PATH=$PATH:/usr/sbin

# The rest runs in a network namespace of its own.
if [ "${BBS_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || unshare -n true 2>/dev/null || {
    echo "SKIP: no network namespace can be made here (unshare -n needs root)"
    exit 77
  }
  rm -rf "$work"
  mkdir -p "$work"
  exec env BBS_INSIDE=1 unshare -n bash "${BASH_SOURCE[0]}" "$@"
fi
ip link set lo up

# The mailbox's own configuration: the files that the package installs, its directories under
# WORK, and one port, telnet on 6300 (189C in hexadecimal) with four channels.
bbs=$work/bbs
mkdir -p "$bbs"
cp -R /etc/ax25/fbb "$bbs/etc"
for dir in mail binmail; do
  for i in 0 1 2 3 4 5 6 7 8 9; do mkdir -p "$bbs/data/$dir/mail$i"; done
done
mkdir -p "$bbs/data/mail/mail.in" "$bbs/data/fbbdos/yapp" "$bbs/data/sat" "$bbs/data/wp" \
  "$bbs/data/log" "$bbs/data/docs" "$bbs/data/pg"
cat >"$bbs/etc/fbb.conf" <<EOF
version = FBB7.0.11
callsign = N0BBS.#TEST.XX.XX
ssid = 0
qraloc = JN03QL
city = Test
name = Test
sysop = N0SYS
config = $bbs/etc
data = $bbs/data
messages = $bbs/data/mail
compressed = $bbs/data/binmail
fbbdos = *,*,$bbs/data/fbbdos,*,*,*,*,*
yapp = $bbs/data/fbbdos/yapp
docs = /usr/share/doc/fbb
pg = /usr/lib/x86_64-linux-gnu/fbb/pg
fdir = /usr/lib/x86_64-linux-gnu/fbb/filter
sdir = /usr/lib/x86_64-linux-gnu/fbb/server
tdir = /usr/lib/x86_64-linux-gnu/fbb/tool
import = $bbs/data/mail/mail.in
EOF
cat >"$bbs/etc/port.sys" <<'EOF'
# Ports TNCs
  1      1
# Com Interface Address Baud
  1   9         189C    0
# TNC NbCh Com MultCh Pacln Maxfr NbFwd MxBloc M/P-Fwd Mode Freq
  0   0    0   0      0     0     0     0      00/01   ---- File-fwd.
  1   4    1   0      250   2     4     10     13/60   TUY  Telnet
EOF

# On its first start the mailbox asks, one after the other, to create each of its data files
# (Y/N), reading the answer from its standard input and dropping what else is there: a Y every
# 0.3 s for the first 10 s answers them. Its input stays open after that, as at a console; at its
# end it would ask again for ever, so its output file is limited to 1 MB too, which ends it.
cd "$bbs"
mkfifo "$bbs/console"
(
  for _ in $(seq 33); do echo Y; sleep 0.3; done
  exec sleep 600
) >"$bbs/console" &
answers=$!
(
  ulimit -f 2000
  FBBCONF=$bbs/etc/fbb.conf exec stdbuf -oL xfbbd <"$bbs/console" >"$bbs/xfbbd.log" 2>&1
) &
daemon=$!
trap 'kill "$daemon" "$answers" 2>/dev/null || true' EXIT
trap 'exit 2' INT TERM HUP
# Ready when it says so (its output is line-buffered for that).
for _ in $(seq 150); do
  grep -q 'Starting multitasking' "$bbs/xfbbd.log" && break
  sleep 0.2
done
grep -q 'Starting multitasking' "$bbs/xfbbd.log" || {
  echo "bbs_transfer.sh: the mailbox did not start; it printed:" >&2
  tail -c 2000 "$bbs/xfbbd.log" >&2
  exit 2
}

originator=$work/originator
receiver=$work/receiver
mkdir -p "$originator" "$receiver"
head -c "$bytes" /dev/zero |
  openssl enc -aes-128-ctr -nosalt -K 00112233445566778899aabbccddeeff \
    -iv 00000000000000000000000000000000 >"$originator/SAMPLE.BIN"
touch -d '2024-06-15 12:34:56' "$originator/SAMPLE.BIN"
(cd "$originator" && "$korvex" --quiet --force SAMPLE.BIN -s 50 </dev/null >/dev/null)

pager=$(python3 "$here/bbs_session.py" 6300 "$receiver" "$originator"/SAMPLE.L??) || exit 2

status=0
(cd "$receiver" && "$korvex" --quiet --force SAMPLE </dev/null >"$work/decode.log" 2>&1) || status=$?
restored=0 wrong=0
if cmp -s "$originator/SAMPLE.BIN" "$receiver/SAMPLE.BIN"; then
  restored=1
elif [ "$status" -eq 0 ]; then
  wrong=1
fi
echo "first=$status restored=$restored wrong=$wrong $pager"
