// The line CRC, folded with the carry-less multiply or with slicing-by-8, and the check characters.
// Both give exactly the byte-wise register steps.
#include "repair/line_check.h"

#include "codec/crc_fold.h"
#include "codec/group_chars.h"
#include "codec/little_endian.h"

namespace korvex::repair {

namespace {

using LineFold = codec::fold::Constants<22, 0x100201, codec::CONTENT_COLUMNS>;

constexpr std::array<std::uint8_t, codec::CONTENT_COLUMNS> ZEROS{};
// The register is linear in the bytes: the CRC from CRC_START is the CRC from 0 XOR the CRC of
// 76 zero bytes from CRC_START.
constexpr std::uint32_t START_OVER_ZEROS =
    line_crc_update_bytewise(CRC_START, ZEROS.data(), codec::CONTENT_COLUMNS);

constexpr bool fold_matches_steps() {
  std::array<std::uint8_t, codec::CONTENT_COLUMNS> bytes{};
  std::uint32_t seed = 3;
  for (int round = 0; round < 4; ++round) {
    for (auto& b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::uint32_t folded = LineFold::register_of(bytes.data()) ^ START_OVER_ZEROS;
    if (folded != line_crc_update_bytewise(CRC_START, bytes.data(), bytes.size())) return false;
  }
  bytes.fill(' ');
  return (LineFold::register_of(bytes.data()) ^ START_OVER_ZEROS) == 0x22838F;
}
static_assert(fold_matches_steps(), "the fold constants must reproduce the register steps");

}  // namespace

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

std::uint32_t line_crc_sliced(const std::uint8_t* line) {
  return line_crc_update(CRC_START, line, codec::CONTENT_COLUMNS);
}

std::uint32_t line_crc_folded(const std::uint8_t* line) {
#ifdef KORVEX_CRC_FOLD
  return codec::fold::folded_register<LineFold>(line) ^ START_OVER_ZEROS;
#else
  return line_crc_sliced(line);
#endif
}

std::uint32_t line_crc(const std::uint8_t* line) {
  return codec::carryless_multiply_available() ? line_crc_folded(line) : line_crc_sliced(line);
}

void append_check_chars(std::uint8_t* line) {
  // The CRC is below 2^22, so its fourth digit is 0; the newline takes that byte's place.
  const std::uint32_t chars = codec::group_chars(line_crc(line));
  codec::store_le32(line + codec::CHECK_COLUMN, (chars & 0x00FFFFFF) | std::uint32_t{'\n'} << 24);
  line[codec::LINE_LENGTH] = 0;
}

}  // namespace korvex::repair
