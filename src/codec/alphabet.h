// The 216-character line alphabet, its inverse, and base-216 digit groups.
// Every lead group, payload group and check character of a line is spelt with these.
#pragma once

#include <array>
#include <cstdint>

#include "codec/group_chars.h"
#include "codec/line_format.h"
#include "codec/little_endian.h"

namespace korvex::codec {

inline constexpr int RADIX = 216;

namespace detail {

// The alphabet by its ranges: printable ASCII stands for itself, except the blank and "*";
// the digits that would be control codes, the blank and "*" get high bytes instead.
constexpr std::array<std::uint8_t, RADIX> make_alphabet() {
  std::array<std::uint8_t, RADIX> a{};
  auto at = [&a](int digit, int byte) { a[digit] = static_cast<std::uint8_t>(byte); };
  at(0, 0xF9);
  for (int d = 1; d <= 31; ++d) at(d, d + 0xD5);
  at(32, 0xC4);
  for (int d = 33; d <= 41; ++d) at(d, d);
  at(42, 0xB3);
  for (int d = 43; d <= 126; ++d) at(d, d);
  for (int d = 127; d <= 143; ++d) at(d, d + 1);
  at(144, 0x92);
  for (int d = 145; d <= 175; ++d) at(d, d + 3);
  for (int d = 176; d <= 191; ++d) at(d, d + 4);
  for (int d = 192; d <= 207; ++d) at(d, d + 5);
  for (int d = 208; d <= 211; ++d) at(d, d + 0x25);
  at(212, 0xD5);
  for (int d = 213; d <= 215; ++d) at(d, d + 0x25);
  return a;
}

// Bytes outside the alphabet read as digit 0, the same as 0xF9.
constexpr std::array<std::uint8_t, 256> make_alphabet_index(
    const std::array<std::uint8_t, RADIX>& alphabet) {
  std::array<std::uint8_t, 256> index{};
  for (int d = 0; d < RADIX; ++d) index[alphabet[d]] = static_cast<std::uint8_t>(d);
  return index;
}

}  // namespace detail

// Digit to character.
inline constexpr std::array<std::uint8_t, RADIX> ALPHABET = detail::make_alphabet();
// Character to digit; 0 for the 40 bytes outside the alphabet.
inline constexpr std::array<std::uint8_t, 256> ALPHABET_INDEX =
    detail::make_alphabet_index(ALPHABET);

namespace detail {
constexpr bool alphabet_is_sound() {
  std::array<bool, 256> seen{};
  for (std::uint8_t byte : ALPHABET) {
    if (seen[byte] || byte <= 0x20 || byte == '*' || byte == 0x7F) return false;
    seen[byte] = true;
  }
  for (int d = 0; d < RADIX; ++d) {
    if (ALPHABET_INDEX[ALPHABET[d]] != d) return false;
  }
  return true;
}
}  // namespace detail

static_assert(detail::alphabet_is_sound(), "the alphabet must be a bijection onto safe bytes");
static_assert(ALPHABET_INDEX['A'] == 65 && ALPHABET_INDEX[0xB3] == 42 && ALPHABET_INDEX['*'] == 0);

// True for the 216 bytes of the alphabet.
constexpr bool in_alphabet(std::uint8_t byte) { return byte == 0xF9 || ALPHABET_INDEX[byte] != 0; }

namespace detail {

// Entry [k][c]: the digit of character c times 216^k, the value c adds in column k of a group.
constexpr std::array<std::array<std::uint32_t, 256>, GROUP_WIDTH> make_char_weights() {
  std::array<std::array<std::uint32_t, 256>, GROUP_WIDTH> w{};
  for (int c = 0; c < 256; ++c) {
    std::uint32_t weight = ALPHABET_INDEX[c];
    for (int k = 0; k < GROUP_WIDTH; ++k, weight *= RADIX) w[k][c] = weight;
  }
  return w;
}

}  // namespace detail

// The digit weights of the four columns of a group, looked up by character (4 KB), so that a
// group is read with four loads and three additions.
inline constexpr auto CHAR_WEIGHT = detail::make_char_weights();
static_assert(CHAR_WEIGHT[1][0xD6] == 216 && CHAR_WEIGHT[2][0xD6] == 46656 &&
              CHAR_WEIGHT[3][0xFC] == 215u * 10077696u && CHAR_WEIGHT[3]['*'] == 0);

// The value of the four characters at `group`, least significant digit first: 0 to 216^4 - 1.
// Any bytes are accepted; a byte outside the alphabet counts as digit 0.
constexpr std::uint32_t group_value(const std::uint8_t* group) {
  return CHAR_WEIGHT[0][group[0]] + CHAR_WEIGHT[1][group[1]] + CHAR_WEIGHT[2][group[2]] +
         CHAR_WEIGHT[3][group[3]];
}

// Writes `value` (below 2^31) as four alphabet characters, least significant digit first, two
// digits at a time through the pair table.
inline void write_group(std::uint32_t value, std::uint8_t* group) {
  store_le32(group, group_chars(value));
}

}  // namespace korvex::codec
