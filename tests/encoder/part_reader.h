// Test helpers that read back a written part file line by line, independently of the decoder:
// its header, data lines with sequence values and payloads, trailer and end lines.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/header_line.h"

namespace korvex {

struct ReadLine {
  std::uint16_t sequence = 0;
  std::string payload;  // 72 bytes (data) or characters (text)
  std::string raw;      // the 80 characters as written, newline included
};

struct ReadPart {
  bool well_formed = false;  // CR LF line ends, every line checked, end lines at the end
  parts::PartHeader header;
  std::string header_raw;
  std::vector<ReadLine> data;
  ReadLine trailer;
};

// Splits the bytes of a part file as written on disk (CR LF) and decodes every line.
inline ReadPart read_part(const std::string& bytes) {
  ReadPart part;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) return part;  // a line without CR LF
    lines.push_back(bytes.substr(at, end - at) + "\n");
    at = end + 2;
  }
  if (lines.size() < 5) return part;
  const std::size_t n = lines.size();
  if (lines[n - 3] != "-e:\n" || lines[n - 2] != "/EX\n" || lines[n - 1] != "***END\n") {
    return part;
  }
  auto decode = [](const std::string& text, codec::LineMode mode, ReadLine& out) {
    if (text.size() != codec::LINE_LENGTH) return false;
    std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
    std::memcpy(buffer, text.data(), text.size());
    if (!codec::matches_check(buffer)) return false;
    out.raw = text;
    out.sequence = codec::decode_line(mode, buffer);
    out.payload.assign(reinterpret_cast<const char*>(buffer + codec::PAYLOAD_COLUMN),
                       codec::PAYLOAD_BYTES);
    return true;
  };
  ReadLine header;
  if (!decode(lines[0], codec::LineMode::TEXT, header) ||
      header.sequence != codec::HEADER_SEQUENCE) {
    return part;
  }
  part.header_raw = lines[0];
  parts::parse_header_text(header.payload, part.header);
  if (!decode(lines[n - 4], codec::LineMode::TEXT, part.trailer)) return part;
  for (std::size_t i = 1; i + 4 < n; ++i) {
    ReadLine line;
    if (!decode(lines[i], codec::LineMode::DATA, line)) return part;
    part.data.push_back(line);
  }
  part.well_formed = true;
  return part;
}

}  // namespace korvex
