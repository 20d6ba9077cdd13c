// The payload CRC: folded with the carry-less multiply, or eight table steps at a time.
// Both give exactly the result of the byte-at-a-time register steps of payload_crc_update.
#include "codec/payload_crc.h"

#include "codec/crc_fold.h"

namespace korvex::codec {

namespace {

using PayloadFold = fold::Constants<13, 0x1005, PAYLOAD_BYTES>;

constexpr std::array<std::uint8_t, PAYLOAD_BYTES> ZEROS{};
// The register is linear in the bytes: the CRC from the start value is the CRC from 0 XOR the
// CRC of 72 zero bytes from the start value.
constexpr std::uint16_t START_OVER_ZEROS =
    payload_crc_update(PAYLOAD_CRC_START, ZEROS.data(), PAYLOAD_BYTES);

constexpr bool fold_matches_steps() {
  std::array<std::uint8_t, PAYLOAD_BYTES> bytes{};
  std::uint32_t seed = 1;
  for (int round = 0; round < 4; ++round) {
    for (auto& b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::uint16_t folded = PayloadFold::register_of(bytes.data()) ^ START_OVER_ZEROS;
    if (folded != payload_crc_update(PAYLOAD_CRC_START, bytes.data(), PAYLOAD_BYTES)) {
      return false;
    }
  }
  for (int i = 0; i < PAYLOAD_BYTES; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return (PayloadFold::register_of(bytes.data()) ^ START_OVER_ZEROS) == 0x1E54;
}
static_assert(START_OVER_ZEROS == 0x10AC, "the payload CRC of 72 zero bytes");
static_assert(fold_matches_steps(), "the fold constants must reproduce the register steps");

}  // namespace

std::uint16_t payload_crc_sliced(const std::uint8_t* payload) {
  static_assert(PAYLOAD_BYTES % 8 == 0);
  const auto& t = PAYLOAD_CRC_SLICES;
  unsigned crc = PAYLOAD_CRC_START;
  for (int i = 0; i < PAYLOAD_BYTES; i += 8) {
    // A register of at most 16 bits folds into the first two bytes of the chunk.
    const std::uint8_t* b = payload + i;
    crc = t[7][b[0] ^ (crc & 0xFF)] ^ t[6][b[1] ^ (crc >> 8)] ^ t[5][b[2]] ^ t[4][b[3]] ^
          t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  return static_cast<std::uint16_t>(crc);
}

std::uint16_t payload_crc_folded(const std::uint8_t* payload) {
#ifdef KORVEX_CRC_FOLD
  return static_cast<std::uint16_t>(fold::folded_register<PayloadFold>(payload) ^ START_OVER_ZEROS);
#else
  return payload_crc_sliced(payload);
#endif
}

std::uint16_t payload_crc(const std::uint8_t* payload) {
  return carryless_multiply_available() ? payload_crc_folded(payload) : payload_crc_sliced(payload);
}

}  // namespace korvex::codec
