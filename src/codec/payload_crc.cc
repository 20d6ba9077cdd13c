// The payload CRC, eight bytes per step with the slice tables.
// Gives exactly the result of the byte-at-a-time register steps of payload_crc_update.
#include "codec/payload_crc.h"

namespace korvex::codec {

std::uint16_t payload_crc(const std::uint8_t* payload) {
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

}  // namespace korvex::codec
