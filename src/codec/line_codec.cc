// Data and text line encoding and decoding.
// Per line: 19 group conversions and one payload CRC, no allocation; two groups per 64-bit word.
#include "codec/line_codec.h"

#include "codec/alphabet.h"
#include "codec/line_format.h"
#include "codec/little_endian.h"
#include "codec/payload_crc.h"

namespace korvex::codec {

namespace {

constexpr int WORDS = PAYLOAD_BYTES / 8;  // two payload groups per word
static_assert(PAYLOAD_GROUPS == 2 * WORDS);

// The lead group's value, with a leading "*" taken for the "-" or "/" that the channel changed.
std::uint32_t lead_value(const std::uint8_t* line) {
  if (line[0] != '*') return group_value(line);
  const std::uint8_t lead[GROUP_WIDTH] = {static_cast<std::uint8_t>(line[2] == ':' ? '-' : '/'),
                                          line[1], line[2], line[3]};
  return group_value(lead);
}

// Eight payload bytes as two group values of 31 bits: in each half the lowest bit of the fourth
// byte is taken out and the upper seven bits move down by one.
constexpr std::uint64_t group_values(std::uint64_t bytes) {
  return (bytes & 0x00FFFFFF00FFFFFF) | (bytes >> 1 & 0x7F0000007F000000);
}

// Bit 24 of each half of word j moved down to bits 2j and 2j + 32; spare_bits of the sum of all
// words gathers them.
constexpr std::uint64_t spare_bits_of_word(std::uint64_t bytes, int j) {
  return (bytes & 0x0100000001000000) >> (24 - 2 * j);
}

// The spare bits of the 18 groups from the sum of spare_bits_of_word over the nine words: the
// first group of word j gives bit 2j, the second bit 2j + 1.
constexpr std::uint32_t spare_bits(std::uint64_t gathered) {
  return static_cast<std::uint32_t>((gathered | gathered >> 31) & 0x3FFFF);
}

// The four payload bytes of a group from its value and spare bit; bit 31 of a damaged group's
// value is dropped.
constexpr std::uint32_t group_bytes(std::uint32_t value, std::uint32_t spare) {
  return (value & 0x00FFFFFF) | (value << 1 & 0xFE000000) | spare << 24;
}

static_assert(group_values(0xFFFFFFFFFFFFFFFF) == 0x7FFFFFFF7FFFFFFF);
static_assert(spare_bits(spare_bits_of_word(0x0100000000000000, 0)) == 2 &&
              spare_bits(spare_bits_of_word(0x0000000001000000, 8)) == 1 << 16 &&
              spare_bits(spare_bits_of_word(0x0100000001000000, 8)) == 3 << 16);
static_assert(group_bytes(0x7FFFFFFF, 1) == 0xFFFFFFFF && group_bytes(0xFFFFFFFF, 0) == 0xFEFFFFFF);

}  // namespace

void encode_line(LineMode mode, std::uint8_t* line, std::uint16_t sequence) {
  std::uint8_t* payload = line + PAYLOAD_COLUMN;
  const std::uint32_t field = sequence ^ payload_crc(payload);
  if (mode == LineMode::TEXT) {
    write_group(field & 0xFFFF, line + LEAD_COLUMN);
    return;
  }
  // Each group holds 31 bits: the lowest bit of its fourth byte goes to the lead group, whose
  // bit g-1 carries the spare bit of group g. Word j holds groups 2j+1 and 2j+2.
  std::uint64_t spare = 0;
  for (int j = 0; j < WORDS; ++j) {
    std::uint8_t* word = payload + 8 * j;
    const std::uint64_t bytes = load_le64(word);
    spare |= spare_bits_of_word(bytes, j);
    const std::uint64_t values = group_values(bytes);
    store_le64(word,
               group_chars(static_cast<std::uint32_t>(values)) |
                   std::uint64_t{group_chars(static_cast<std::uint32_t>(values >> 32))} << 32);
  }
  write_group((field & 0x1FFF) << PAYLOAD_GROUPS | spare_bits(spare), line + LEAD_COLUMN);
}

std::uint16_t decode_line(LineMode mode, std::uint8_t* line) {
  const std::uint32_t lead = lead_value(line);
  std::uint8_t* payload = line + PAYLOAD_COLUMN;
  if (mode == LineMode::TEXT) {
    return static_cast<std::uint16_t>(payload_crc(payload) ^ (lead & 0xFFFF));
  }
#pragma GCC unroll 9
  for (int j = 0; j < WORDS; ++j) {
    std::uint8_t* word = payload + 8 * j;
    const std::uint32_t first = group_bytes(group_value(word), lead >> (2 * j) & 1);
    const std::uint32_t second = group_bytes(group_value(word + 4), lead >> (2 * j + 1) & 1);
    store_le64(word, first | std::uint64_t{second} << 32);
  }
  return static_cast<std::uint16_t>(payload_crc(payload) ^ ((lead >> PAYLOAD_GROUPS) & 0xFFFF));
}

}  // namespace korvex::codec
