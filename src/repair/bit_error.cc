// The line check of an 80-character line and the table lookup that puts one altered character
// right. The syndrome depends only on the altered column and bits, never on the rest of the line.
#include "repair/bit_error.h"

#include "codec/line_check.h"

namespace korvex::repair {

using codec::check_value;

using codec::line_crc;

int correct_bit_error(std::uint8_t* line, RepairContext& context) {
  const std::uint32_t syndrome = line_crc(line) ^ check_value(line, 76, 77, 78);
  if (syndrome == 0) return 0;
  BitTable& table = context.table;
  if (!table.bit_correction_off && !table.loaded()) {
    load_table_file(table, context.table_directory, context.messages);
  }
  const int entry = table.loaded() ? find_syndrome(table, syndrome) : -1;
  if (entry < 0) {
    bump_counter(context.counters, Counter::BIT_ERRORS_UNCORRECTED);
    return -1;
  }
  const std::uint8_t* repair = table.repairs.get() + entry * REPAIR_BYTES;
  line[repair[0]] ^= repair[1];
  bump_counter(context.counters, Counter::BIT_ERRORS_CORRECTED);
  return 1;
}

}  // namespace korvex::repair
