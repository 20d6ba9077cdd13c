// The 22-bit line CRC over columns 0-75 and the three check characters that spell it.
// Writers append the check characters to every line; the repairs use the CRC to locate damage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/alphabet.h"
#include "codec/crc.h"
#include "codec/line_format.h"

namespace korvex::codec {

// x^22 + x^20 + x^9 + 1, reflected; all 22 register bits set at the start.
using LineCrc = CrcDefinition<22, 0x201002, 0x3FFFFF>;

inline constexpr std::uint32_t CRC_START = LineCrc::START_VALUE;
inline constexpr std::uint32_t LINE_CRC_POLY = LineCrc::REFLECTED_POLY;
inline constexpr const auto& LINE_CRC_SLICES = LineCrc::SLICES;
inline constexpr const std::array<std::uint32_t, 256>& LINE_CRC_TABLE = LineCrc::TABLE;
static_assert(LINE_CRC_TABLE[1] == 0x154AA1 && LINE_CRC_TABLE[128] == 0x201002);

// Continues `crc` over `count` bytes, one table step per byte: the plain form, also usable at
// compile time.
constexpr std::uint32_t line_crc_update_bytewise(std::uint32_t crc, const std::uint8_t* bytes,
                                                 std::size_t count) {
  return LineCrc::update(crc, bytes, count);
}

// Continues `crc` (below 2^22) over `count` bytes; the same result as the byte-wise form,
// eight bytes per step.
inline std::uint32_t line_crc_update(std::uint32_t crc, const std::uint8_t* bytes,
                                     std::size_t count) {
  return LineCrc::update_sliced(crc, bytes, count);
}

// The line CRC of columns 0-75. Folded with the carry-less multiply where the processor has it,
// else line_crc_update from CRC_START.
std::uint32_t line_crc(const std::uint8_t* line);

// The two ways line_crc computes, for the tests and benchmarks that compare them. The folded one
// may only be called when carryless_multiply_available() (codec/crc_fold.h).
std::uint32_t line_crc_sliced(const std::uint8_t* line);
std::uint32_t line_crc_folded(const std::uint8_t* line);

// The number spelt by the characters in columns i0 (least significant), i1 and i2; a byte
// outside the alphabet counts as digit 0. Up to 10,077,695.
constexpr std::uint32_t check_value(const std::uint8_t* line, int i0, int i1, int i2) {
  constexpr std::uint32_t DIGIT = RADIX;
  return ALPHABET_INDEX[line[i2]] * DIGIT * DIGIT + ALPHABET_INDEX[line[i1]] * DIGIT +
         ALPHABET_INDEX[line[i0]];
}

// True when the check characters in columns 76-78 match the line CRC of columns 0-75.
inline bool matches_check(const std::uint8_t* line) {
  return line_crc(line) == check_value(line, CHECK_COLUMN, CHECK_COLUMN + 1, CHECK_COLUMN + 2);
}

// Writes the check characters of columns 0-75 into columns 76-78, the newline into column 79
// and the terminator into column 80.
void append_check_chars(std::uint8_t* line);

}  // namespace korvex::codec
