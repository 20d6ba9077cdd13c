// Reads back a part, correction part, merge or request file as written on disk, independently of
// the decoder, and the lines and ranges that it carries: what tests check the writers' files by.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "codec/line_codec.h"
#include "parts/header_line.h"

namespace korvex::support {

struct ReadLine {
  std::uint16_t sequence = 0;  // the value the line decodes to
  std::string payload;         // PAYLOAD_BYTES bytes (data) or characters (text), as decoded
  std::string raw;             // the LINE_LENGTH characters as written, newline included
};

struct ReadPart {
  bool well_formed = false;     // CR LF line ends, every line checked, a trailer and the end lines
  std::string fault;            // why the file is not well formed
  parts::PartHeader header;     // parsed from the header line
  ReadLine header_line;         // decoded in text mode
  std::vector<ReadLine> lines;  // between header and trailer: data lines of a part; request and
                                // first closing lines of a request file
  ReadLine trailer;             // the trailer, or a request file's second closing line
};

// Splits `bytes` at CR LF and decodes every line: the header and the trailer in text mode, the
// lines between in `mode`. Stops at the first line that breaks the format (and says why).
ReadPart read_part(const std::string& bytes, codec::LineMode mode = codec::LineMode::DATA);

// The block that data line `line` of `data` carries: PAYLOAD_BYTES bytes, zero-padded past the
// end of the data.
std::string line_block(const std::string& data, std::int64_t line);

// The line numbers that the data lines of `part` carry (first_line + sequence), each line's
// payload checked against its block of `data`.
std::vector<std::int32_t> carried_lines(const ReadPart& part, const std::string& data);

// One requested range of a request file.
struct Range {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool operator==(const Range&) const = default;
};
void PrintTo(const Range& range, std::ostream* out);

// The ranges that a request file asks for: as many as its header's first_line gives, read from
// its request lines, which must be sound and decode to 0, 1, ... Any fault fails the test.
std::vector<Range> requested_ranges(const std::string& bytes);

}  // namespace korvex::support
