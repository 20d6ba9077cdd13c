// The table file in memory for the repairs under test.
#include "support/table_bytes.h"

#include <algorithm>

namespace korvex::support {

const std::vector<std::uint8_t>& table_file_bytes() {
  static constexpr auto TABLE = repair::make_table_file();
  static const std::vector<std::uint8_t> bytes(TABLE.begin(), TABLE.end());
  return bytes;
}

std::optional<repair::TableFault> TableBytes::read(std::span<std::uint8_t> bytes) {
  ++reads;
  if (fault_) return fault_;
  if (bytes_.size() < bytes.size()) return repair::TableFault::READ_ERROR;
  std::copy_n(bytes_.begin(), bytes.size(), bytes.begin());
  return std::nullopt;
}

}  // namespace korvex::support
