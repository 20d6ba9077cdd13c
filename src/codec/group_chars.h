// Writing a digit group two digits at a time: the characters of every pair of base-216 digits.
// Every group the codec writes, and the three check characters, go through this table.
#pragma once

#include <array>
#include <cstdint>

namespace korvex::codec {

inline constexpr std::uint32_t PAIR_RANGE = 216 * 216;  // 46,656 values of two digits

// PAIR_CHARS[v], for v below 46,656: the characters of the digits v mod 216 and v div 216, the
// first in the low byte (a little-endian store puts them in line order). 93 KB; a line touches
// at most 38 of its entries.
extern const std::array<std::uint16_t, PAIR_RANGE> PAIR_CHARS;

// The four characters of the group of `value`, least significant digit in the low byte:
// ALPHABET of the digits value mod 216^4 spells, as write_group writes them. One division by
// the constant 46,656 (a multiply) splits the value into two pairs of digits; any 32-bit value
// is accepted, and values of 216^4 or more keep only their four low digits.
inline std::uint32_t group_chars(std::uint32_t value) {
  std::uint32_t high = value / PAIR_RANGE;  // below 2 x 46,656
  const std::uint32_t low = value - high * PAIR_RANGE;
  if (high >= PAIR_RANGE) high -= PAIR_RANGE;
  return PAIR_CHARS[low] | std::uint32_t{PAIR_CHARS[high]} << 16;
}

}  // namespace korvex::codec
