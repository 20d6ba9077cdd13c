// The part catalog on a small directory of its own, and a listener that notes what it reports:
// the fixture of the catalog's tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/decode_events.h"
#include "decoder/part_catalog.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {

using support::Part;
using support::Sequence;
using support::SequenceLayout;

// Lines 0 to 74 of a sample file in three parts of 25.
inline const std::string& catalog_data() {
  static const std::string data = support::sample_bytes(75 * codec::PAYLOAD_BYTES - 9, 13);
  return data;
}
inline SequenceLayout catalog_layout() {
  SequenceLayout l;
  l.lines_per_part = 25;
  return l;
}

// What the catalog reports, one line for each event.
class RecordedEvents final : public DecodeEvents {
 public:
  void part_read_from(SourceId /*source*/, std::string_view part, std::string_view file) override {
    log.push_back(std::string(part) + " read from " + std::string(file));
  }
  void header_not_found(std::string_view part, mailpath::PathFault /*fault*/) override {
    log.push_back(std::string(part) + " has no header");
  }
  void not_regular_file(std::string_view part) override {
    log.push_back(std::string(part) + " is not a regular file");
  }

  std::vector<std::string> log;
};

class CatalogTest : public ::testing::Test {
 protected:
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  Sequence parts_ = Sequence::encoded(catalog_data(), catalog_layout());
  support::TableBytes table_file_;
  repair::Counters counters_;
  repair::BitTable table_;
  repair::RepairContext repairs_{counters_, table_, table_file_};
  RecordedEvents events_;
  platform::DirectoryIndex names_{"", {"REPORT"}};
  PartCatalog catalog_{names_, 8192, repairs_, events_};
  const parts::PartHeader& first_ = parts_.part(0).header;
  PartVersion version_{first_.file_name, first_.file_stamp, first_.file_size,
                       first_.lines_per_part};
  parts::PartHeader in_force_;
  mailpath::MailPath last_path_;

  void put(const std::string& name, const Part& part) { dir_.write(name, part.bytes()); }

  PartSearch find(const std::string& name, std::optional<FoundPart>& found, bool placeable = true) {
    const PartRequest request{SourceId::PRIMARY, name,      version_, in_force_,
                              last_path_,        placeable, true};
    return catalog_.find_part(request, found);
  }
  // The number of the data line the found part's reader stands at.
  static std::int64_t next_line_of(FoundPart& part) {
    std::uint8_t line[codec::LINE_BUFFER_SIZE + 8] = {};
    if (part.stream.read_line(line, sizeof line) != codec::LINE_LENGTH) return -1;
    return part.header->first_line + codec::decode_line(codec::LineMode::DATA, line);
  }
};

}  // namespace korvex::decoder::testing
