// The line CRC with slicing-by-8, and the check characters.
// Gives exactly the byte-wise register steps; eight independent lookups per eight bytes.
#include "repair/line_check.h"

namespace korvex::repair {

std::uint32_t line_crc_update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
  const auto& t = LINE_CRC_SLICES;
  // A 22-bit register folds into the first three bytes of each chunk of eight.
  while (count >= 8) {
    const std::uint8_t* b = bytes;
    crc = t[7][b[0] ^ (crc & 0xFF)] ^ t[6][b[1] ^ ((crc >> 8) & 0xFF)] ^ t[5][b[2] ^ (crc >> 16)] ^
          t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
    bytes += 8;
    count -= 8;
  }
  return line_crc_update_bytewise(crc, bytes, count);
}

void append_check_chars(std::uint8_t* line) {
  using codec::ALPHABET;
  const std::uint32_t v = line_crc(line);
  line[76] = ALPHABET[v % 216];
  line[77] = ALPHABET[v / 216 % 216];
  line[78] = ALPHABET[v / 46656];
  line[79] = '\n';
  line[80] = 0;
}

}  // namespace korvex::repair
