# White noise over the audio of a radio link, reproducible from a seed: sourced by the link
# scripts of the radio-link tests (modem_link.sh, ax25_link.sh).
#
# The noise samples are the keystream of AES-128 in counter mode (openssl) under a key made from
# the seed (the first 128 bits of its SHA-256), read as 16-bit samples, which are uniformly
# distributed; sox scales them to the level and mixes them with the signal into 16-bit samples
# (atest reads no others), without dither (-D) and with its own random numbers fixed (-R). The
# same seed gives the same noise, another seed other noise. At the levels of the tests the sum
# stays below full scale; sox warns where samples clip.

# add_noise SIGNAL OUT PEAK SNR SEED: OUT is the mono audio SIGNAL, whose tones have the peak
# amplitude PEAK (of full scale), with white noise at SNR dB below it (the RMS of the tones
# against the RMS of the noise, over the whole band of the audio).
add_noise() {
  local signal=$1 out=$2 peak=$3 snr=$4 seed=$5
  local rate samples volume key
  rate=$(soxi -r "$signal")
  samples=$(soxi -s "$signal")
  # A sine of peak A has the RMS A/sqrt(2); 16-bit samples uniform over the full scale have
  # 1/sqrt(3) of it.
  volume=$(awk -v a="$peak" -v s="$snr" 'BEGIN { printf "%.8f", a / sqrt(2) * sqrt(3) * 10 ^ (-s / 20) }')
  key=$(printf '%s' "$seed" | sha256sum | cut -c1-32)
  head -c $((samples * 2)) /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K "$key" -iv 00000000000000000000000000000000 |
    sox -R -D -m -v 1 "$signal" -v "$volume" -t raw -r "$rate" -e signed-integer -b 16 -c 1 - \
      -e signed-integer -b 16 "$out"
}
