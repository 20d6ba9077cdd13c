// The table file for repairs under test, held in memory in place of a run's file: the bytes of
// the rule (or others), or a fault instead; it keeps what the repairs told it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "repair/table_file.h"

namespace korvex::support {

// The bytes of the table file as the build writes them.
const std::vector<std::uint8_t>& table_file_bytes();

class TableBytes final : public repair::TableFileSource {
 public:
  TableBytes() : bytes_(table_file_bytes()) {}
  explicit TableBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit TableBytes(repair::TableFault fault) : fault_(fault) {}

  // The first bytes asked for; READ_ERROR when there are fewer.
  std::optional<repair::TableFault> read(std::span<std::uint8_t> bytes) override;
  void unusable(repair::TableFault fault) override { told.push_back(fault); }

  int reads = 0;                         // how often the repairs read it
  std::vector<repair::TableFault> told;  // the failures they told, in order

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<repair::TableFault> fault_;
};

}  // namespace korvex::support
