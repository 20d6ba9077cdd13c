// The line check of an 80-character line and the table lookup that puts one altered character
// right. The syndrome depends only on the altered column and bits, never on the rest of the line.
#include "repair/bit_error.h"

#include "codec/line_check.h"

namespace korvex::repair {

using codec::check_value;

using codec::line_crc;

BitErrorRepair correct_bit_error(std::uint8_t* line, RepairContext& context) {
  constexpr int C = codec::CHECK_COLUMN;
  const std::uint32_t syndrome = line_crc(line) ^ check_value(line, C, C + 1, C + 2);
  if (syndrome == 0) return BitErrorRepair::NOT_NEEDED;
  BitTable& table = context.table;
  if (!table.bit_correction_off && !table.loaded()) {
    load_table_file(table, context.table_file);
  }
  if (!table.loaded()) {
    bump_counter(context.counters, Counter::BIT_ERRORS_UNCORRECTED);
    return BitErrorRepair::NO_TABLE;
  }
  const std::optional<int> entry = find_syndrome(table, syndrome);
  if (!entry) {
    bump_counter(context.counters, Counter::BIT_ERRORS_UNCORRECTED);
    return BitErrorRepair::NOT_LISTED;
  }
  const std::uint8_t* repair = table.repairs() + *entry * REPAIR_BYTES;
  line[repair[0]] ^= repair[1];
  bump_counter(context.counters, Counter::BIT_ERRORS_CORRECTED);
  return BitErrorRepair::CORRECTED;
}

}  // namespace korvex::repair
