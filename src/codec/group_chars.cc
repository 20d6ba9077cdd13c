// The table of digit-pair characters, computed from the alphabet at compile time.
// Guarded by the group spellings that the line format gives.
#include "codec/group_chars.h"

#include "codec/alphabet.h"

namespace korvex::codec {

namespace {

constexpr std::array<std::uint16_t, PAIR_RANGE> make_pair_chars() {
  std::array<std::uint16_t, PAIR_RANGE> t{};
  for (std::uint32_t v = 0; v < PAIR_RANGE; ++v) {
    t[v] = static_cast<std::uint16_t>(ALPHABET[v % RADIX] | ALPHABET[v / RADIX] << 8);
  }
  return t;
}

}  // namespace

// The header's extern declaration gives this constant table external linkage.
constexpr std::array<std::uint16_t, PAIR_RANGE> PAIR_CHARS = make_pair_chars();

// Digits (0, 0), (1, 0), (0, 1) and (215, 215); 65,535 is spelt 0x57 0x57 0xD6 0xF9, the pairs
// 18,879 (87, 87) and 1.
static_assert(PAIR_CHARS[0] == 0xF9F9 && PAIR_CHARS[1] == 0xF9D6 && PAIR_CHARS[216] == 0xD6F9 &&
              PAIR_CHARS[PAIR_RANGE - 1] == 0xFCFC);
static_assert(65535 / PAIR_RANGE == 1 && PAIR_CHARS[65535 % PAIR_RANGE] == 0x5757);

}  // namespace korvex::codec
