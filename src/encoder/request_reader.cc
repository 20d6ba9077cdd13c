// The request file's lines repaired as the decoder repairs lines, with the bit-error table built
// into the program.
#include "encoder/request_reader.h"

#include <algorithm>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "repair/line_repair.h"

namespace korvex::encoder {

namespace {

constexpr auto TABLE = repair::make_table_file();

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

}  // namespace korvex::encoder
