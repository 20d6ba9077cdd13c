// The part-file reader of the test kit: lines split at CR LF, checked and decoded with the
// codec, header fields parsed with the parts layer. Linked through korvex_test_support.
#include "support/part_file_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "codec/line_check.h"
#include "codec/line_format.h"
#include "parts/request_layout.h"

namespace korvex::support {

namespace {

// Decodes one line (newline included) into `out`; false when it is not LINE_LENGTH characters
// long or fails its check.
bool decode(const std::string& text, codec::LineMode mode, ReadLine& out) {
  // The length comes first because it bounds the copy into the buffer. On failure `out` keeps what
  // it held.
  if (text.size() != codec::LINE_LENGTH) return false;
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  std::memcpy(buffer, text.data(), text.size());
  // Has to come before decoding, which replaces the encoded characters in the buffer.
  if (!codec::matches_check(buffer)) return false;
  out.raw = text;
  // Decodes in place: the payload is taken from the same buffer afterwards, while `raw` keeps the
  // line as written.
  out.sequence = codec::decode_line(mode, buffer);
  out.payload.assign(reinterpret_cast<const char*>(buffer + codec::PAYLOAD_COLUMN),
                     codec::PAYLOAD_BYTES);
  return true;
}

}  // namespace

// Each early return leaves well_formed false and sets the fault, with the members read up to that
// point filled in. Callers must look at well_formed first.
ReadPart read_part(const std::string& bytes, codec::LineMode mode) {
  ReadPart part;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      part.fault = "a line without CR LF after line " + std::to_string(lines.size());
      return part;
    }
    // The CR is dropped and the LF kept, since the codec counts the newline as one of the
    // LINE_LENGTH characters.
    lines.push_back(bytes.substr(at, end - at) + "\n");
    at = end + 2;
  }
  // Header, trailer and the three end lines at the least.
  constexpr std::size_t END_LINES = 3;
  const std::size_t n = lines.size();
  if (n < 2 + END_LINES) {
    part.fault = std::to_string(n) + " lines, too few for a header, a trailer and the end lines";
    return part;
  }
  std::string end_lines;
  for (std::size_t i = n - END_LINES; i < n; ++i) end_lines += lines[i];
  if (end_lines != parts::END_LINES) {
    part.fault = "the end lines are missing";
    return part;
  }
  if (!decode(lines[0], codec::LineMode::TEXT, part.header_line) ||
      part.header_line.sequence != codec::HEADER_SEQUENCE) {
    part.fault = "the header line is not sound";
    return part;
  }
  parts::parse_header_text(part.header_line.payload, part.header);
  // Of ten lines, 7 to 9 are the end lines, 6 is the trailer and 1 to 5 are decoded in `mode`.
  const std::size_t trailer = n - END_LINES - 1;
  if (!decode(lines[trailer], codec::LineMode::TEXT, part.trailer) ||
      !parts::is_trailer_line(reinterpret_cast<const std::uint8_t*>(part.trailer.raw.data()))) {
    part.fault = "the line before the end lines is no sound trailer";
    return part;
  }
  for (std::size_t i = 1; i < trailer; ++i) {
    ReadLine line;
    if (!decode(lines[i], mode, line)) {
      part.fault = "line " + std::to_string(i) + " is not sound";
      return part;
    }
    part.lines.push_back(line);
  }
  part.well_formed = true;
  return part;
}

std::string line_block(const std::string& data, std::int64_t line) {
  const std::size_t at = static_cast<std::size_t>(line) * codec::PAYLOAD_BYTES;
  std::string block = at < data.size() ? data.substr(at, codec::PAYLOAD_BYTES) : std::string();
  block.resize(codec::PAYLOAD_BYTES, '\0');
  return block;
}

std::vector<std::int32_t> carried_lines(const ReadPart& part, const std::string& data) {
  std::vector<std::int32_t> numbers;
  for (const ReadLine& line : part.lines) {
    const std::int32_t number = part.header.first_line + line.sequence;
    // A mismatch fails the test but does not end the loop, so the list returned is still complete.
    EXPECT_EQ(line.payload, line_block(data, number)) << "line " << number;
    numbers.push_back(number);
  }
  return numbers;
}

void PrintTo(const Range& range, std::ostream* out) {
  *out << "(" << range.first << ", " << range.last << ")";
}

std::vector<Range> requested_ranges(const std::string& bytes) {
  std::vector<Range> ranges;
  const ReadPart request = read_part(bytes, codec::LineMode::TEXT);
  if (!request.well_formed) {
    ADD_FAILURE() << "request file: " << request.fault;
    return ranges;
  }
  // In a request file the first_line field of the header holds the number of ranges, not a line
  // number.
  const int count = request.header.first_line;
  for (int i = 0; i < count; ++i) {
    const std::size_t index = static_cast<std::size_t>(i / parts::RANGES_PER_LINE);
    // Guards the access below when the header promises more ranges than the lines can hold; the
    // ranges read so far are returned.
    if (index >= request.lines.size()) {
      ADD_FAILURE() << "the request file has no request line " << index;
      break;
    }
    const ReadLine& line = request.lines[index];
    // Checked at the first range of each line, so that a wrong sequence is reported once and not
    // for every range on it.
    if (i % parts::RANGES_PER_LINE == 0) {
      EXPECT_EQ(line.sequence, index) << "request line " << index;
    }
    const std::string_view pair =
        std::string_view(line.payload)
            .substr(
                static_cast<std::size_t>(parts::RANGE_TEXT_WIDTH * (i % parts::RANGES_PER_LINE)),
                parts::RANGE_TEXT_WIDTH);
    // Both numbers are hexadecimal: the first takes LINE_NUMBER_DIGITS characters and the second
    // the rest of the pair. Text that does not start with a number makes stoll throw, which ends
    // the test as a failure.
    ranges.push_back(
        {std::stoll(std::string(pair.substr(0, parts::LINE_NUMBER_DIGITS)), nullptr, 16),
         std::stoll(std::string(pair.substr(parts::LINE_NUMBER_DIGITS)), nullptr, 16)});
  }
  return ranges;
}

}  // namespace korvex::support
