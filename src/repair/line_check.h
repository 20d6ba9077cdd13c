// The 22-bit line CRC over columns 0-75 and the three check characters that spell it.
// Writers append the check characters to every line; the repairs use the CRC to locate damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/alphabet.h"
#include "codec/line_format.h"

namespace korvex::repair {

inline constexpr std::uint32_t CRC_START = 0x3FFFFF;
inline constexpr std::uint32_t LINE_CRC_POLY = 0x201002;  // x^22 + x^20 + x^9 + 1, reflected

namespace detail {

// LINE_CRC_SLICES[0] is the byte-at-a-time table; slice k advances an entry by k zero bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_line_crc_slices() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? (v >> 1) ^ LINE_CRC_POLY : v >> 1;
    t[0][i] = v;
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    }
  }
  return t;
}

}  // namespace detail

inline constexpr auto LINE_CRC_SLICES = detail::make_line_crc_slices();
inline constexpr const std::array<std::uint32_t, 256>& LINE_CRC_TABLE = LINE_CRC_SLICES[0];
static_assert(LINE_CRC_TABLE[1] == 0x154AA1 && LINE_CRC_TABLE[128] == 0x201002);

// Continues `crc` over `count` bytes, one table step per byte: the plain form, also usable at
// compile time.
constexpr std::uint32_t line_crc_update_bytewise(std::uint32_t crc, const std::uint8_t* bytes,
                                                 std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    crc = LINE_CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// Continues `crc` (below 2^22) over `count` bytes; the same result as the byte-wise form,
// eight bytes per step.
std::uint32_t line_crc_update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);

// The line CRC of columns 0-75. Folded with the carry-less multiply where the processor has it,
// else line_crc_update from CRC_START.
std::uint32_t line_crc(const std::uint8_t* line);

// The two ways line_crc computes, for the tests and benchmarks that compare them. The folded one
// may only be called when codec::carryless_multiply_available() (codec/crc_fold.h).
std::uint32_t line_crc_sliced(const std::uint8_t* line);
std::uint32_t line_crc_folded(const std::uint8_t* line);

// The number spelt by the characters in columns i0 (least significant), i1 and i2; a byte
// outside the alphabet counts as digit 0. Up to 10,077,695.
constexpr std::uint32_t check_value(const std::uint8_t* line, int i0, int i1, int i2) {
  using codec::ALPHABET_INDEX;
  return ALPHABET_INDEX[line[i2]] * 46656u + ALPHABET_INDEX[line[i1]] * 216u +
         ALPHABET_INDEX[line[i0]];
}

// True when the check characters in columns 76-78 match the line CRC of columns 0-75.
inline bool matches_check(const std::uint8_t* line) {
  return line_crc(line) == check_value(line, 76, 77, 78);
}

// Writes the check characters of columns 0-75 into columns 76-78, the newline into column 79
// and the terminator into column 80.
void append_check_chars(std::uint8_t* line);

}  // namespace korvex::repair
