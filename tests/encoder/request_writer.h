// Test helper that writes a request file NAME.ERR in the layout the decoder writes: header with
// tag "ERQ" and the number of ranges, request lines of five ranges and "RQ", two closing lines
// and the end lines, all with CR LF as on disk.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "encoder/part_writer.h"
#include "parts/header_line.h"
#include "parts/request_layout.h"

namespace korvex {

struct RequestContents {
  std::string data_name = "REPORT.TXT";
  std::uint32_t file_stamp = 0;
  std::int32_t file_size = 0;
  int lines_per_part = 200;
  std::vector<encoder::LineRange> ranges;
  int announced = -1;  // the number of ranges in the header; -1: ranges.size()
  std::string tag = "ERQ";
  const char* unused_pair = "00000000000000";  // the text of the pairs after the last range
};

// One text line (its characters before the newline, then CR LF) with `text` blank-padded to
// PAYLOAD_BYTES characters.
inline std::string request_text_line(const std::string& text, std::uint16_t sequence) {
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  std::memset(line + codec::PAYLOAD_COLUMN, ' ', codec::PAYLOAD_BYTES);
  std::memcpy(line + codec::PAYLOAD_COLUMN, text.data(),
              std::min<std::size_t>(text.size(), codec::PAYLOAD_BYTES));
  codec::encode_line(codec::LineMode::TEXT, line, sequence);
  codec::append_check_chars(line);
  return std::string(reinterpret_cast<char*>(line), codec::NEWLINE_COLUMN) + "\r\n";
}

// The lines of the request file, each ending in CR LF; index 0 is the header.
inline std::vector<std::string> request_file_lines(const RequestContents& asked) {
  std::vector<std::string> lines;
  parts::PartHeader header;
  header.file_name = asked.data_name;
  header.file_stamp = asked.file_stamp;
  header.file_size = asked.file_size;
  header.part_number = 1;
  header.part_count = 1;
  header.lines_per_part = static_cast<std::uint16_t>(asked.lines_per_part);
  header.first_line =
      asked.announced >= 0 ? asked.announced : static_cast<int>(asked.ranges.size());
  header.creation_stamp = 0x5A000000;
  header.tag = asked.tag;
  lines.push_back(request_text_line(parts::header_text(header), codec::HEADER_SEQUENCE));

  const int count = static_cast<int>(asked.ranges.size());
  const int request_lines = (count + parts::RANGES_PER_LINE - 1) / parts::RANGES_PER_LINE;
  for (int j = 0; j < request_lines; ++j) {
    std::string text;
    for (int i = 0; i < parts::RANGES_PER_LINE; ++i) {
      const int k = j * parts::RANGES_PER_LINE + i;
      char pair[40];
      if (k < count) {
        std::snprintf(pair, sizeof pair, "%07lX%07lX",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(asked.ranges[k].first)),
                      static_cast<unsigned long>(static_cast<std::uint32_t>(asked.ranges[k].last)));
      } else {
        std::snprintf(pair, sizeof pair, "%s", asked.unused_pair);
      }
      text += pair;
    }
    text.resize(parts::REQUEST_MARK_COLUMN, ' ');
    text += parts::REQUEST_MARK;
    lines.push_back(request_text_line(text, static_cast<std::uint16_t>(j)));
  }
  char closing[codec::LINE_BUFFER_SIZE];
  std::snprintf(closing, sizeof closing,
                " KORVEX -> Please reencode the parts of %-12s indicated above & -",
                asked.data_name.c_str());
  lines.push_back(request_text_line(
      closing, static_cast<std::uint16_t>(parts::first_closing_sequence(request_lines))));
  std::snprintf(closing, sizeof closing,
                " KORVEX -- %-12s %08lX -- forward to originator of ERR-file. -",
                asked.data_name.c_str(), 0x5A000000ul);
  lines.push_back(request_text_line(
      closing, static_cast<std::uint16_t>(parts::second_closing_sequence(request_lines))));
  lines.push_back("-e:\r\n/EX\r\n***END\r\n");
  return lines;
}

inline std::string request_file_bytes(const RequestContents& asked) {
  std::string bytes;
  for (const std::string& line : request_file_lines(asked)) bytes += line;
  return bytes;
}

}  // namespace korvex
