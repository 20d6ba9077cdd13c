// The text of part files for the tests of the undoing: encoded in memory as the encoder writes
// them (CR LF line ends), from data of 8-bit bytes, and the lines the line reader gives of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/files.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"

namespace korvex::mailpath::testing {

// The bytes of part `k` of a sequence of `lines` data lines in parts of `lines_per_part`.
inline std::string part_text(int lines, int lines_per_part = 40, int k = 0,
                             std::uint64_t seed = 3) {
  support::SequenceLayout layout;
  layout.lines_per_part = lines_per_part;
  const std::string data =
      support::sample_bytes(static_cast<std::size_t>(lines) * codec::PAYLOAD_BYTES - 5, seed);
  return support::Sequence::encoded(data, layout).part(k).bytes();
}

// The lines that the line reader gives of `text`, without their newlines.
inline std::vector<std::string> lines_read(const std::string& text) {
  platform::LineReader reader =
      platform::LineReader::from_bytes("part", std::vector<std::uint8_t>(text.begin(), text.end()));
  std::vector<std::string> lines;
  std::uint8_t line[256];
  for (int length; (length = reader.read_line(line, sizeof line)) > 0;) {
    std::string text_line(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length));
    if (!text_line.empty() && text_line.back() == '\n') text_line.pop_back();
    lines.push_back(text_line);
  }
  return lines;
}

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace korvex::mailpath::testing
