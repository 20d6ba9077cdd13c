// Plain reference forms of the line codec kernels: groups by division and by the formula, CRCs
// bit by bit, lines by the packing rules. Used only by tests and benchmarks, against the fast code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/alphabet.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"

namespace korvex::reference {

inline constexpr std::uint32_t PAYLOAD_POLY = 0x1401;  // x^13 + x^12 + x^2 + 1, reflected
inline constexpr std::uint32_t LINE_POLY = 0x201002;   // x^22 + x^20 + x^9 + 1, reflected

// The digit of a character by searching the alphabet; 0 for a byte outside it.
constexpr std::uint32_t digit_of(std::uint8_t byte) {
  for (int d = 0; d < codec::RADIX; ++d) {
    if (codec::ALPHABET[d] == byte) return static_cast<std::uint32_t>(d);
  }
  return 0;
}

// Four digits by repeated division, least significant first.
constexpr void write_group(std::uint32_t value, std::uint8_t* group) {
  for (int i = 0; i < codec::GROUP_WIDTH; ++i) {
    group[i] = codec::ALPHABET[value % codec::RADIX];
    value /= codec::RADIX;
  }
}

// d(c0) + 216 d(c1) + 46,656 d(c2) + 10,077,696 d(c3).
constexpr std::uint32_t group_value(const std::uint8_t* group) {
  return digit_of(group[0]) + 216u * digit_of(group[1]) + 46656u * digit_of(group[2]) +
         10077696u * digit_of(group[3]);
}

// A reflected CRC register stepped bit by bit over `count` bytes.
constexpr std::uint32_t crc_bitwise(std::uint32_t reg, std::uint32_t poly,
                                    const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    reg ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ poly : reg >> 1;
  }
  return reg;
}

constexpr std::uint16_t payload_crc(const std::uint8_t* payload) {
  return static_cast<std::uint16_t>(
      crc_bitwise(0x1FFF, PAYLOAD_POLY, payload, codec::PAYLOAD_BYTES));
}

constexpr std::uint32_t line_crc(const std::uint8_t* line) {
  return crc_bitwise(0x3FFFFF, LINE_POLY, line, codec::CONTENT_COLUMNS);
}

// The packing rules read literally: group g from its four bytes, its spare bit into the lead.
inline void encode_line(codec::LineMode mode, std::uint8_t* line, std::uint16_t sequence) {
  const std::uint32_t field = sequence ^ payload_crc(line + codec::PAYLOAD_COLUMN);
  if (mode == codec::LineMode::TEXT) {
    write_group(field % 65536, line);
    return;
  }
  std::uint32_t lead = (field % 8192) << 18;
  for (int g = 1; g <= codec::PAYLOAD_GROUPS; ++g) {
    std::uint8_t* p = line + codec::GROUP_WIDTH * g;
    const std::uint32_t value = p[0] + 256u * p[1] + 65536u * p[2] + 16777216u * (p[3] / 2);
    lead += (p[3] % 2u) << (g - 1);
    write_group(value, p);
  }
  write_group(lead, line);
}

// The unpacking rules read literally, with the "*" rule for column 0.
inline std::uint16_t decode_line(codec::LineMode mode, std::uint8_t* line) {
  std::uint8_t lead_chars[4] = {line[0], line[1], line[2], line[3]};
  if (lead_chars[0] == '*') lead_chars[0] = line[2] == ':' ? '-' : '/';
  const std::uint32_t lead = group_value(lead_chars);
  if (mode == codec::LineMode::TEXT) {
    return static_cast<std::uint16_t>(payload_crc(line + codec::PAYLOAD_COLUMN) ^ (lead % 65536));
  }
  for (int g = 1; g <= codec::PAYLOAD_GROUPS; ++g) {
    std::uint8_t* p = line + codec::GROUP_WIDTH * g;
    const std::uint32_t value = group_value(p);
    p[0] = static_cast<std::uint8_t>(value % 256);
    p[1] = static_cast<std::uint8_t>(value / 256 % 256);
    p[2] = static_cast<std::uint8_t>(value / 65536 % 256);
    p[3] = static_cast<std::uint8_t>((2 * (value / 16777216) + (lead >> (g - 1) & 1)) % 256);
  }
  return static_cast<std::uint16_t>(payload_crc(line + codec::PAYLOAD_COLUMN) ^
                                    (lead / 262144 % 65536));
}

// Three check characters by division, the newline and the terminator.
inline void append_check_chars(std::uint8_t* line) {
  const std::uint32_t v = line_crc(line);
  line[codec::CHECK_COLUMN] = codec::ALPHABET[v % 216];
  line[codec::CHECK_COLUMN + 1] = codec::ALPHABET[v / 216 % 216];
  line[codec::CHECK_COLUMN + 2] = codec::ALPHABET[v / 46656];
  line[codec::NEWLINE_COLUMN] = '\n';
  line[codec::LINE_LENGTH] = 0;
}

}  // namespace korvex::reference
