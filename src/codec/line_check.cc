// The line CRC, folded with the carry-less multiply or with slicing-by-8, and the check characters.
// Both give exactly the byte-wise register steps.
#include "codec/line_check.h"

#include "codec/group_chars.h"
#include "codec/little_endian.h"

namespace korvex::codec {

namespace {

using Line = FixedLengthCrc<LineCrc, CONTENT_COLUMNS>;

constexpr bool fold_gives_known_answer() {
  std::array<std::uint8_t, CONTENT_COLUMNS> bytes{};
  bytes.fill(' ');
  return Line::folded_at_compile_time(bytes.data()) == 0x22838F;
}
static_assert(Line::fold_matches_steps(3, 4) && fold_gives_known_answer(),
              "the fold constants must reproduce the register steps");

}  // namespace

std::uint32_t line_crc_sliced(const std::uint8_t* line) { return Line::sliced(line); }

std::uint32_t line_crc_folded(const std::uint8_t* line) { return Line::folded(line); }

std::uint32_t line_crc(const std::uint8_t* line) { return Line::dispatched(line); }

void append_check_chars(std::uint8_t* line) {
  // The CRC is below 2^22, so its fourth digit is 0; the newline takes that byte's place.
  const std::uint32_t chars = group_chars(line_crc(line));
  store_le32(line + CHECK_COLUMN, (chars & 0x00FFFFFF) | std::uint32_t{'\n'} << 24);
  line[LINE_LENGTH] = 0;
}

}  // namespace korvex::codec
