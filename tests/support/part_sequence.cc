// The part-sequence model of the test kit: lines encoded and sealed with the codec, headers and
// trailers built and parsed with the parts layer, damage done to lines in place.
// Linked into every test program through korvex_test_support.
#include "support/part_sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "support/part_file_reader.h"
#include "support/temp_dir.h"

namespace korvex::support {

namespace {

using Buffer = std::uint8_t[codec::LINE_BUFFER_SIZE];

std::string line_of(const Buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer), codec::LINE_LENGTH);
}

// The end lines of every part file, each with its "\n".
constexpr const char* END_LINES[] = {"-e:\n", "/EX\n", "***END\n"};

}  // namespace

std::string payload_line(std::string_view payload, std::uint16_t sequence) {
  Buffer buffer = {};
  std::memcpy(buffer + codec::PAYLOAD_COLUMN, payload.data(),
              std::min<std::size_t>(payload.size(), codec::PAYLOAD_BYTES));
  codec::encode_line(codec::LineMode::DATA, buffer, sequence);
  codec::append_check_chars(buffer);
  return line_of(buffer);
}

std::string text_line(std::uint16_t sequence, std::string_view text) {
  Buffer buffer = {};
  for (int i = 0; i < codec::PAYLOAD_BYTES; ++i) {
    buffer[codec::PAYLOAD_COLUMN + i] =
        static_cast<std::uint8_t>(static_cast<std::size_t>(i) < text.size() ? text[i] : ' ');
  }
  codec::encode_line(codec::LineMode::TEXT, buffer, sequence);
  codec::append_check_chars(buffer);
  return line_of(buffer);
}

std::string data_line(const std::string& data, std::int64_t line, std::uint16_t sequence) {
  return payload_line(line_block(data, line), sequence);
}

std::string header_line(const parts::PartHeader& header) {
  Buffer buffer = {};
  parts::build_header_line(header, buffer);
  return line_of(buffer);
}

std::string trailer_line(const std::string& part_name, std::uint32_t stamp,
                         std::uint16_t sequence) {
  Buffer buffer = {};
  parts::build_trailer_line(part_name, stamp, sequence, buffer);
  return line_of(buffer);
}

std::vector<std::string> split_lines(const std::string& bytes) {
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

std::size_t content_size(const std::string& line) {
  return !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
}

const char* damage_name(CharDamage kind) {
  switch (kind) {
    case CharDamage::ALTERED:
      return "altered";
    case CharDamage::LOST:
      return "lost";
    case CharDamage::DOUBLED:
      return "doubled";
    case CharDamage::ADDED:
      return "added";
    case CharDamage::STARRED:
      return "starred";
  }
  return "?";
}

void apply_hit(std::string& line, const CharHit& hit) {
  switch (hit.kind) {
    case CharDamage::ALTERED:
      line[hit.column] = static_cast<char>(line[hit.column] ^ hit.value);
      break;
    case CharDamage::LOST:
      line.erase(hit.column, 1);
      break;
    case CharDamage::DOUBLED:
      line.insert(hit.column, 1, line[hit.column]);
      break;
    case CharDamage::ADDED:
      line.insert(hit.column, 1, static_cast<char>(hit.value));
      break;
    case CharDamage::STARRED:
      line[0] = '*';
      break;
  }
}

bool can_star(const std::string& line) {
  return !line.empty() && (line[0] == '-' || line[0] == '/');
}

std::string Part::bytes() const {
  std::string out;
  for (const std::string& line : lines) {
    if (!line.empty() && line.back() == '\n') {
      out.append(line, 0, line.size() - 1);
      out += crlf ? "\r\n" : "\n";
    } else {
      out += line;
    }
  }
  return out;
}

Sequence Sequence::encoded(const std::string& data, const SequenceLayout& layout) {
  const std::int64_t lines =
      (static_cast<std::int64_t>(data.size()) + codec::PAYLOAD_BYTES - 1) / codec::PAYLOAD_BYTES;
  return carrying(data, layout, {{0, lines - 1}});
}

Sequence Sequence::carrying(const std::string& data, const SequenceLayout& layout,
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
    for (const char* end : END_LINES) {
      part.lines.push_back(end);
      part.numbers.push_back(-1);
    }
    sequence.parts_.push_back(std::move(part));
  }
  return sequence;
}

Sequence Sequence::load(const std::string& directory, const std::string& base, char letter) {
  Sequence sequence;
  for (int k = 1; k <= parts::MAX_PARTS; ++k) {
    const std::string name = base + "." + letter + hex2(k);
    const std::string path = directory + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    Part part;
    part.name = name;
    part.lines = split_lines(read_file(path));
    std::int64_t first_line = 0;
    int next_sequence = 0;
    for (const std::string& line : part.lines) {
      std::int64_t number = -1;
      if (line.size() == codec::LINE_LENGTH) {
        Buffer buffer = {};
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

std::string& Sequence::line(std::int64_t number) {
  const auto [k, i] = locate(number);
  return parts_[k].lines[i];
}

void Sequence::damage_char(std::int64_t line, int column, std::uint8_t byte) {
  this->line(line)[column] = static_cast<char>(byte);
}

void Sequence::flip_bits(std::int64_t line, int column, std::uint8_t mask) {
  apply_hit(
      this->line(line),
      {.kind = CharDamage::ALTERED, .column = static_cast<std::size_t>(column), .value = mask});
}

void Sequence::delete_char(std::int64_t line, int column) {
  apply_hit(this->line(line),
            {.kind = CharDamage::LOST, .column = static_cast<std::size_t>(column)});
}

void Sequence::insert_char(std::int64_t line, int column, char byte) {
  apply_hit(this->line(line), {.kind = CharDamage::ADDED,
                               .column = static_cast<std::size_t>(column),
                               .value = static_cast<std::uint8_t>(byte)});
}

void Sequence::star_leading_dash(std::int64_t line) {
  std::string& text = this->line(line);
  ASSERT_TRUE(can_star(text)) << "line " << line << " begins with " << text[0];
  apply_hit(text, {.kind = CharDamage::STARRED});
}

void Sequence::drop_lines(std::int64_t a, std::int64_t b) {
  for (std::int64_t n = a; n <= b; ++n) {
    const auto [k, i] = locate(n);
    parts_[k].lines.erase(parts_[k].lines.begin() + static_cast<long>(i));
    parts_[k].numbers.erase(parts_[k].numbers.begin() + static_cast<long>(i));
  }
}

void Sequence::repeat_lines(std::int64_t a, std::int64_t b) {
  const auto [k, first] = locate(a);
  const auto [k_last, last] = locate(b);
  ASSERT_EQ(k, k_last) << "repeated lines must stand in one part";
  std::vector<std::string>& lines = parts_[k].lines;
  const std::vector<std::string> copy(lines.begin() + static_cast<long>(first),
                                      lines.begin() + static_cast<long>(last) + 1);
  lines.insert(lines.begin() + static_cast<long>(last) + 1, copy.begin(), copy.end());
  parts_[k].numbers.insert(parts_[k].numbers.begin() + static_cast<long>(last) + 1, copy.size(),
                           -1);
}

void Sequence::insert_before(std::int64_t line, const std::string& raw) {
  const auto [k, i] = locate(line);
  parts_[k].lines.insert(parts_[k].lines.begin() + static_cast<long>(i), raw);
  parts_[k].numbers.insert(parts_[k].numbers.begin() + static_cast<long>(i), -1);
}

void Sequence::set_header(int k, const parts::PartHeader& header) {
  part(k).header = header;
  part(k).lines[0] = header_line(header);
}

void Sequence::set_header_text(int k, const std::string& text) {
  part(k).lines[0] = text_line(codec::HEADER_SEQUENCE, text.substr(0, codec::PAYLOAD_BYTES));
}

void Sequence::write(const std::string& directory) const {
  for (const Part& part : parts_) write_file(directory + "/" + part.name, part.bytes());
}

std::string Sequence::hex2(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", n);
  return text;
}

std::pair<std::size_t, std::size_t> Sequence::locate(std::int64_t number) const {
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    for (std::size_t i = 0; i < parts_[k].numbers.size(); ++i) {
      if (parts_[k].numbers[i] == number) return {k, i};
    }
  }
  ADD_FAILURE() << "no data line " << number;
  return {0, 0};
}

}  // namespace korvex::support
