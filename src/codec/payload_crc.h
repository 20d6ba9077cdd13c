// The 13-bit payload CRC over columns 4-75 of a line.
// Combined with the sequence value it forms the lead group, so it checks and numbers a line at
// once.
#pragma once

#include <array>
#include <cstdint>

#include "codec/crc.h"
#include "codec/line_format.h"

namespace korvex::codec {

// x^13 + x^12 + x^2 + 1, reflected; all 13 register bits set at the start.
using PayloadCrc = CrcDefinition<13, 0x1401, 0x1FFF>;

inline constexpr std::uint16_t PAYLOAD_CRC_START = PayloadCrc::START_VALUE;
inline constexpr std::uint16_t PAYLOAD_CRC_POLY = PayloadCrc::REFLECTED_POLY;
inline constexpr const auto& PAYLOAD_CRC_SLICES = PayloadCrc::SLICES;
inline constexpr const std::array<std::uint16_t, 256>& PAYLOAD_CRC_TABLE = PayloadCrc::TABLE;
static_assert(PAYLOAD_CRC_TABLE[1] == 0x1819 && PAYLOAD_CRC_TABLE[128] == 0x1401);

// Continues the register over `count` bytes, one table step per byte.
constexpr std::uint16_t payload_crc_update(std::uint16_t crc, const std::uint8_t* bytes,
                                           int count) {
  return PayloadCrc::update(crc, bytes, static_cast<std::size_t>(count));
}

// The payload CRC of the 72 bytes at `payload`: below 8192. Folded with the carry-less
// multiply where the processor has it, else eight table steps at a time.
std::uint16_t payload_crc(const std::uint8_t* payload);

// The two ways payload_crc computes, for the tests and benchmarks that compare them. The folded
// one may only be called when carryless_multiply_available() (codec/crc_fold.h).
std::uint16_t payload_crc_sliced(const std::uint8_t* payload);
std::uint16_t payload_crc_folded(const std::uint8_t* payload);

}  // namespace korvex::codec
