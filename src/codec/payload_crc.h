// The 13-bit payload CRC over columns 4-75 of a line.
// Combined with the sequence value it forms the lead group, so it checks and numbers a line at
// once.
#pragma once

#include <array>
#include <cstdint>

#include "codec/line_format.h"

namespace korvex::codec {

inline constexpr std::uint16_t PAYLOAD_CRC_START = 0x1FFF;
inline constexpr std::uint16_t PAYLOAD_CRC_POLY = 0x1401;  // x^13 + x^12 + x^2 + 1, reflected

namespace detail {

// Slice tables: SLICE[0] is the byte-at-a-time table; SLICE[k][i] advances entry i by k more
// zero bytes, so eight bytes can be folded in with eight independent lookups.
constexpr std::array<std::array<std::uint16_t, 256>, 8> make_payload_crc_slices() {
  std::array<std::array<std::uint16_t, 256>, 8> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned v = i;
    for (int step = 0; step < 8; ++step) v = (v & 1) ? (v >> 1) ^ PAYLOAD_CRC_POLY : v >> 1;
    t[0][i] = static_cast<std::uint16_t>(v);
  }
  for (int k = 1; k < 8; ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const unsigned prev = t[k - 1][i];
      t[k][i] = static_cast<std::uint16_t>(t[0][prev & 0xFF] ^ (prev >> 8));
    }
  }
  return t;
}

}  // namespace detail

inline constexpr auto PAYLOAD_CRC_SLICES = detail::make_payload_crc_slices();
inline constexpr const std::array<std::uint16_t, 256>& PAYLOAD_CRC_TABLE = PAYLOAD_CRC_SLICES[0];
static_assert(PAYLOAD_CRC_TABLE[1] == 0x1819 && PAYLOAD_CRC_TABLE[128] == 0x1401);

// Continues the register over `count` bytes, one table step per byte.
constexpr std::uint16_t payload_crc_update(std::uint16_t crc, const std::uint8_t* bytes,
                                           int count) {
  for (int i = 0; i < count; ++i) {
    crc = PAYLOAD_CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// The payload CRC of the 72 bytes at `payload`: below 8192. Folded with the carry-less
// multiply where the processor has it, else eight table steps at a time.
std::uint16_t payload_crc(const std::uint8_t* payload);

// The two ways payload_crc computes, for the tests and benchmarks that compare them. The folded
// one may only be called when carryless_multiply_available() (codec/crc_fold.h).
std::uint16_t payload_crc_sliced(const std::uint8_t* payload);
std::uint16_t payload_crc_folded(const std::uint8_t* payload);

}  // namespace korvex::codec
