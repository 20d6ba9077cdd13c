// The request file's lines repaired as the decoder repairs lines, with the bit-error table built
// into the program.
#include "encoder/request_reader.h"

#include <algorithm>
#include <string_view>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/request_layout.h"
#include "parts/text_scanner.h"
#include "repair/line_repair.h"

namespace korvex::encoder {

namespace {

constexpr auto TABLE = repair::make_table_file();

// A request of m request lines closes with two text lines of sequence values 5m + 1 and 5m + 2
// (parts/request_layout.h): " KORVEX -> Please reencode the parts of NAME..." and
// " KORVEX -- NAME STAMP -- forward to originator...". A request holds at most MAX_RANGES ranges.
constexpr int MOST_REQUEST_LINES = parts::MAX_RANGES / parts::RANGES_PER_LINE;
constexpr int CLOSING_SEARCH_LINES = 4 * MOST_REQUEST_LINES;
constexpr std::string_view FIRST_CLOSING = " KORVEX -> Please reencode the parts of ";
constexpr std::string_view SECOND_CLOSING = " KORVEX -- ";
constexpr std::size_t NAME_WIDTH = 12;

std::string_view text_of(const std::uint8_t* line) {
  return {reinterpret_cast<const char*>(line) + codec::PAYLOAD_COLUMN, codec::PAYLOAD_BYTES};
}

std::string trimmed(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return std::string(field);
}

// What a sound text line of sequence value `value` tells as a closing line; none for another.
std::optional<RequestClosing> closing_of(const std::uint8_t* line, int value) {
  const std::string_view text = text_of(line);
  const int lines = (value - 1) / parts::RANGES_PER_LINE;
  const int place = value - parts::RANGES_PER_LINE * lines;
  if (lines < 1 || lines > MOST_REQUEST_LINES) return std::nullopt;
  if (place == 1 && text.starts_with(FIRST_CLOSING)) {
    return RequestClosing{trimmed(text.substr(FIRST_CLOSING.size(), NAME_WIDTH)), 0, lines};
  }
  if (place == 2 && text.starts_with(SECOND_CLOSING)) {
    std::uint32_t stamp = 0;
    parts::TextScanner scanner(text.substr(SECOND_CLOSING.size() + NAME_WIDTH));
    scanner.skip_blanks();
    if (!scanner.number(16, 8, 0xFFFFFFFF, stamp)) stamp = 0;
    return RequestClosing{trimmed(text.substr(SECOND_CLOSING.size(), NAME_WIDTH)), stamp, lines};
  }
  return std::nullopt;
}

}  // namespace

std::optional<repair::TableFault> BuiltInTable::read(std::span<std::uint8_t> bytes) {
  if (bytes.size() < TABLE.size()) return repair::TableFault::READ_ERROR;
  std::copy(TABLE.begin(), TABLE.end(), bytes.begin());
  return std::nullopt;
}

int RequestRepair::repair_held(std::uint8_t* line, int length) {
  return repair_as(line, length, codec::HEADER_SEQUENCE) ? codec::LINE_LENGTH : length;
}

bool RequestRepair::repair_as(std::uint8_t* line, int length, std::uint16_t sequence) {
  // The first characters of a message are the ones a modem garbles while it locks onto the
  // carrier: a text line whose place is known gets its lead group back.
  return repair::try_repair_line(line, length, context_, codec::LineMode::TEXT) ==
             repair::LineState::CHECKED ||
         repair::rebuild_text_lead(line, length, sequence);
}

bool RequestRepair::read_request_line(platform::LineReader& reader, int index, std::uint8_t* line) {
  for (;;) {
    const int length = reader.read_line(line, parts::HEADER_READ_LIMIT + 1);
    if (length <= 0) return false;
    if (!repair_as(line, length, static_cast<std::uint16_t>(index))) continue;
    const int value = codec::decode_line(codec::LineMode::TEXT, line);
    if (value == index) return true;
    if (value > index) return false;
  }
}

std::optional<RequestClosing> RequestRepair::read_closing(platform::LineReader& reader) {
  std::uint8_t line[parts::HEADER_READ_LIMIT + 1];
  std::optional<RequestClosing> found;
  for (int i = 0; i < CLOSING_SEARCH_LINES; ++i) {
    const int length = reader.read_line(line, parts::HEADER_READ_LIMIT + 1);
    if (length <= 0) break;
    std::optional<RequestClosing> closing;
    if (repair::try_repair_line(line, length, context_, codec::LineMode::TEXT) ==
        repair::LineState::CHECKED) {
      closing = closing_of(line, codec::decode_line(codec::LineMode::TEXT, line));
    } else {
      // Its lead group garbled: every place a closing line can have.
      for (int value = parts::RANGES_PER_LINE + 1;
           !closing && value <= parts::RANGES_PER_LINE * MOST_REQUEST_LINES + 2; ++value) {
        if (repair::rebuild_text_lead(line, length, static_cast<std::uint16_t>(value))) {
          closing = closing_of(line, value);
          if (!closing) break;  // a sound text line of another kind
        }
      }
    }
    if (!closing) continue;
    // The second closing line alone carries the creation stamp; either gives the rest.
    if (found) {
      if (found->creation_stamp == 0) found->creation_stamp = closing->creation_stamp;
      return found;
    }
    found = closing;
    if (found->creation_stamp != 0) return found;
  }
  return found;
}

}  // namespace korvex::encoder
