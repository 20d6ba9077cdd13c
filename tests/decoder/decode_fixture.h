// Sequences of part files built in memory and damaged the way the channel damages them: the
// decoder's damage fixture, shared by the decoder and the decode e2e tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/header_line.h"
#include "support/part_file_reader.h"

namespace korvex::decoder::testing {

// A data line as the encoder writes it: block `line` of `data` (zero-padded past its end).
inline std::string data_line(const std::string& data, std::int64_t line, std::uint16_t sequence) {
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  const std::string block = support::line_block(data, line);
  std::memcpy(buffer + codec::PAYLOAD_COLUMN, block.data(), block.size());
  codec::encode_line(codec::LineMode::DATA, buffer, sequence);
  codec::append_check_chars(buffer);
  return std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
}

inline std::string header_line(const parts::PartHeader& header) {
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  parts::build_header_line(header, buffer);
  return std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
}

inline std::string trailer_line(const std::string& part_name, std::uint32_t stamp,
                                std::uint16_t sequence) {
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  parts::build_trailer_line(part_name, stamp, sequence, buffer);
  return std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
}

// Splits file bytes (CR LF or LF line ends) into lines that end in "\n".
inline std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line + "\n");
    at = end + 1;
  }
  return lines;
}

// One part file: its lines as sent, and the line number of each data line (-1 for the header,
// trailer and end lines and for anything inserted).
struct Part {
  std::string name;
  parts::PartHeader header;
  std::vector<std::string> lines;
  std::vector<std::int64_t> numbers;
};

// What the data file of a sequence is and what its headers say.
struct SequenceLayout {
  std::string base = "REPORT";
  std::string file_name = "REPORT.TXT";
  char letter = 'L';
  std::string tag = "ORG";
  int lines_per_part = 200;
  std::uint32_t file_stamp = 0x5A6B1C2D;
  std::uint32_t creation_stamp = 0x5A6C2000;
};

// A sequence of part files in memory, with the channel's damage addressed by line number.
class Sequence {
 public:
  // Every line of `data` in parts of layout.lines_per_part lines, as the encoder writes them.
  static Sequence encoded(const std::string& data, const SequenceLayout& layout = {}) {
    const std::int64_t lines =
        (static_cast<std::int64_t>(data.size()) + codec::PAYLOAD_BYTES - 1) / codec::PAYLOAD_BYTES;
    return carrying(data, layout, {{0, lines - 1}});
  }

  // Only the lines of `ranges` (ascending), as the correction job writes them: a part ends
  // after layout.lines_per_part lines, and its first_line is the first line it carries.
  static Sequence carrying(const std::string& data, const SequenceLayout& layout,
                           const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    std::vector<std::vector<std::int64_t>> parts;
    for (const auto& [first, last] : ranges) {
      for (std::int64_t line = first; line <= last; ++line) {
        if (parts.empty() || static_cast<int>(parts.back().size()) == layout.lines_per_part) {
          parts.emplace_back();
        }
        parts.back().push_back(line);
      }
    }
    if (parts.empty()) parts.emplace_back();
    Sequence sequence;
    sequence.data_ = data;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      Part part;
      part.name = layout.base + "." + layout.letter + hex2(static_cast<int>(k) + 1);
      part.header.file_name = layout.file_name;
      part.header.file_stamp = layout.file_stamp;
      part.header.file_size = static_cast<std::int32_t>(data.size());
      part.header.part_number = static_cast<std::uint16_t>(k + 1);
      part.header.part_count = static_cast<std::uint16_t>(parts.size());
      part.header.lines_per_part = static_cast<std::uint16_t>(layout.lines_per_part);
      part.header.first_line = parts[k].empty() ? 0 : static_cast<std::int32_t>(parts[k][0]);
      part.header.creation_stamp = layout.creation_stamp;
      part.header.tag = layout.tag;
      part.lines.push_back(header_line(part.header));
      part.numbers.push_back(-1);
      for (const std::int64_t line : parts[k]) {
        part.lines.push_back(
            data_line(data, line, static_cast<std::uint16_t>(line - part.header.first_line)));
        part.numbers.push_back(line);
      }
      part.lines.push_back(trailer_line(part.name, layout.creation_stamp,
                                        static_cast<std::uint16_t>(parts[k].size())));
      part.numbers.push_back(-1);
      for (const char* end : {"-e:\n", "/EX\n", "***END\n"}) {
        part.lines.push_back(end);
        part.numbers.push_back(-1);
      }
      sequence.parts_.push_back(std::move(part));
    }
    return sequence;
  }

  // The part files `base`.<letter>01, ... that lie in `directory`, read back; a data line is
  // known by its sequence value following the one before it.
  static Sequence load(const std::string& directory, const std::string& base, char letter) {
    Sequence sequence;
    for (int k = 1; k <= 255; ++k) {
      const std::string name = base + "." + letter + hex2(k);
      std::ifstream in(directory + "/" + name, std::ios::binary);
      if (!in) break;
      std::ostringstream bytes;
      bytes << in.rdbuf();
      Part part;
      part.name = name;
      part.lines = split_lines(bytes.str());
      std::int64_t first_line = 0;
      int next_sequence = 0;
      for (const std::string& line : part.lines) {
        std::int64_t number = -1;
        if (line.size() == codec::LINE_LENGTH) {
          std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
          std::memcpy(buffer, line.data(), line.size());
          if (&line == &part.lines.front()) {
            parts::parse_header_text(
                std::string_view(reinterpret_cast<const char*>(buffer) + codec::PAYLOAD_COLUMN,
                                 codec::PAYLOAD_BYTES),
                part.header);
            first_line = part.header.first_line;
          } else if (codec::decode_line(codec::LineMode::DATA, buffer) == next_sequence) {
            number = first_line + next_sequence++;
          }
        }
        part.numbers.push_back(number);
      }
      sequence.parts_.push_back(std::move(part));
    }
    return sequence;
  }

  std::vector<Part>& parts() { return parts_; }
  Part& part(int k) { return parts_.at(k); }

  // The raw text of data line `line` (its first copy), for tests that build lines from it.
  std::string& line(std::int64_t number) {
    auto [k, i] = locate(number);
    return parts_[k].lines[i];
  }

  // Sets column `column` of data line `line` to `byte` (the line keeps its length).
  void damage_char(std::int64_t line, int column, std::uint8_t byte) {
    this->line(line)[column] = static_cast<char>(byte);
  }
  // XORs column `column` with `mask`: the bit errors of the channel.
  void flip_bits(std::int64_t line, int column, std::uint8_t mask) {
    this->line(line)[column] = static_cast<char>(this->line(line)[column] ^ mask);
  }
  void delete_char(std::int64_t line, int column) { this->line(line).erase(column, 1); }
  void insert_char(std::int64_t line, int column, char byte) {
    this->line(line).insert(this->line(line).begin() + column, byte);
  }
  // The channel's "*" for the "-" or "/" that began a line.
  void star_leading_dash(std::int64_t line) {
    std::string& text = this->line(line);
    ASSERT_TRUE(text[0] == '-' || text[0] == '/') << "line " << line << " begins with " << text[0];
    text[0] = '*';
  }
  // Removes data lines `a` to `b` wherever they stand.
  void drop_lines(std::int64_t a, std::int64_t b) {
    for (std::int64_t n = a; n <= b; ++n) {
      auto [k, i] = locate(n);
      parts_[k].lines.erase(parts_[k].lines.begin() + i);
      parts_[k].numbers.erase(parts_[k].numbers.begin() + i);
    }
  }
  // Sends data lines `a` to `b` a second time, right after `b`.
  void repeat_lines(std::int64_t a, std::int64_t b) {
    auto [k, first] = locate(a);
    auto [k_last, last] = locate(b);
    ASSERT_EQ(k, k_last) << "repeated lines must stand in one part";
    std::vector<std::string> copy(parts_[k].lines.begin() + first,
                                  parts_[k].lines.begin() + last + 1);
    parts_[k].lines.insert(parts_[k].lines.begin() + last + 1, copy.begin(), copy.end());
    parts_[k].numbers.insert(parts_[k].numbers.begin() + last + 1, copy.size(), -1);
  }
  // Inserts a raw line before data line `line`.
  void insert_before(std::int64_t line, const std::string& raw) {
    auto [k, i] = locate(line);
    parts_[k].lines.insert(parts_[k].lines.begin() + i, raw);
    parts_[k].numbers.insert(parts_[k].numbers.begin() + i, -1);
  }
  // Replaces the header of part `k` by one built from `header`.
  void set_header(int k, const parts::PartHeader& header) {
    parts_.at(k).header = header;
    parts_.at(k).lines[0] = header_line(header);
  }
  // Replaces the header of part `k` by a header line with the 72 characters `text`.
  void set_header_text(int k, const std::string& text) {
    std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
    std::memcpy(buffer + codec::PAYLOAD_COLUMN, text.data(), codec::PAYLOAD_BYTES);
    codec::encode_line(codec::LineMode::TEXT, buffer, codec::HEADER_SEQUENCE);
    codec::append_check_chars(buffer);
    parts_.at(k).lines[0] = std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
  }
  // Index of the trailer line of part `k`.
  static std::size_t trailer_index(const Part& part) { return part.lines.size() - 4; }

  // Writes every part into `directory` with CR LF line ends (as the encoder does).
  void write(const std::string& directory) const {
    for (const Part& part : parts_) {
      std::string bytes;
      for (const std::string& line : part.lines) {
        if (!line.empty() && line.back() == '\n') {
          bytes.append(line, 0, line.size() - 1);
          bytes += "\r\n";
        } else {
          bytes += line;
        }
      }
      std::ofstream(directory + "/" + part.name, std::ios::binary) << bytes;
    }
  }

  static std::string hex2(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", n);
    return text;
  }

 private:
  std::pair<std::size_t, std::size_t> locate(std::int64_t number) const {
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      for (std::size_t i = 0; i < parts_[k].numbers.size(); ++i) {
        if (parts_[k].numbers[i] == number) return {k, i};
      }
    }
    ADD_FAILURE() << "no data line " << number;
    return {0, 0};
  }

  std::string data_;
  std::vector<Part> parts_;
};

}  // namespace korvex::decoder::testing
