// The line check of an 80-character line, the table lookup that puts one altered content
// character right, and the check character put right. The syndrome of a content alteration
// depends only on the altered column and bits, never on the rest of the line.
#include "repair/bit_error.h"

#include "codec/group_chars.h"
#include "codec/line_check.h"

namespace korvex::repair {

using codec::check_value;

using codec::line_crc;

namespace {

constexpr int C = codec::CHECK_COLUMN;

// One altered character in the content, put right through the table when it lists the syndrome.
BitErrorRepair correct_content(std::uint8_t* line, std::uint32_t syndrome, RepairContext& context) {
  BitTable& table = context.table;
  if (!table.bit_correction_off && !table.loaded()) {
    load_table_file(table, context.table_file);
  }
  if (!table.loaded()) return BitErrorRepair::NO_TABLE;
  const std::optional<int> entry = find_syndrome(table, syndrome);
  if (!entry) return BitErrorRepair::NOT_LISTED;
  const std::uint8_t* repair = table.repairs() + *entry * REPAIR_BYTES;
  line[repair[0]] ^= repair[1];
  return BitErrorRepair::CORRECTED;
}

// One altered check character: two of the three agree with the content's CRC.
bool correct_check_char(std::uint8_t* line, std::uint32_t crc) {
  const std::uint32_t digits = codec::group_chars(crc);
  int differing = 0;
  int column = 0;
  for (int k = 0; k < codec::CHECK_CHARS; ++k) {
    if (line[C + k] != static_cast<std::uint8_t>(digits >> (8 * k))) {
      ++differing;
      column = C + k;
    }
  }
  if (differing != 1) return false;
  line[column] = static_cast<std::uint8_t>(digits >> (8 * (column - C)));
  return true;
}

}  // namespace

BitErrorRepair correct_bit_error(std::uint8_t* line, RepairContext& context) {
  const std::uint32_t crc = line_crc(line);
  const std::uint32_t syndrome = crc ^ check_value(line, C, C + 1, C + 2);
  if (syndrome == 0) return BitErrorRepair::NOT_NEEDED;
  BitErrorRepair result = correct_content(line, syndrome, context);
  if (result != BitErrorRepair::CORRECTED && correct_check_char(line, crc)) {
    result = BitErrorRepair::CORRECTED;
  }
  bump_counter(context.counters, result == BitErrorRepair::CORRECTED
                                     ? Counter::BIT_ERRORS_CORRECTED
                                     : Counter::BIT_ERRORS_UNCORRECTED);
  return result;
}

}  // namespace korvex::repair
