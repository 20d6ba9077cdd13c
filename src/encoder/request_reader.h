// Reading a request file as it came back over the channel: its header found behind what landed
// in front of it, and each range line repaired as a decoder repairs a part's lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "parts/header_line.h"
#include "platform/files.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/table_file.h"

namespace korvex::encoder {

// The bit-error table, built in: the correction job reads no table file.
class BuiltInTable final : public repair::TableFileSource {
 public:
  std::optional<repair::TableFault> read(std::span<std::uint8_t> bytes) override;
  void unusable(repair::TableFault /*fault*/) override {}
};

// What the two closing lines of a request tell of it: the data file it asks lines of, the moment
// the request was written, and how many request lines precede them.
struct RequestClosing {
  std::string data_name;
  std::uint32_t creation_stamp = 0;
  int request_lines = 0;
};

// The line repairs of the decoder, counted nowhere: a request has no panel.
class RequestRepair final : public parts::LineRepair {
 public:
  int repair_held(std::uint8_t* line, int length) override;
  void count_held() override {}
  void count_text_removed() override {}

  // Reads the raw lines of `reader` until one repairs into request line `index` (a text line of
  // that sequence value), into `line` (a buffer of HEADER_READ_LIMIT + 1 bytes). Lines that no
  // repair makes a sound line, and repeats of earlier request lines, are passed over. False when
  // the file ends first, or a later request line comes: line `index` stayed unreadable.
  bool read_request_line(platform::LineReader& reader, int index, std::uint8_t* line);

  // Reads on in `reader` (at most 80 raw lines, four times the request lines a request can have)
  // for its closing lines, repaired as the other lines are; none when neither can be read.
  std::optional<RequestClosing> read_closing(platform::LineReader& reader);

 private:
  // Repairs a raw line as a text line of `sequence`, its lead group rebuilt where it must be.
  bool repair_as(std::uint8_t* line, int length, std::uint16_t sequence);

  BuiltInTable table_file_;
  repair::Counters counters_;
  repair::BitTable table_;
  repair::RepairContext context_{counters_, table_, table_file_};
};

}  // namespace korvex::encoder
