// Quoted-printable decoding of one line: the escapes and the soft line break of RFC 2045, and
// nothing else changed.
#include "mailpath/quoted_printable.h"

#include <array>

namespace korvex::mailpath {

namespace {

// The value of a hexadecimal digit, or 0xFF.
constexpr std::array<std::uint8_t, 256> make_hex_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& value : values) value = 0xFF;
  for (int d = 0; d < 10; ++d) values['0' + d] = static_cast<std::uint8_t>(d);
  for (int d = 0; d < 6; ++d) {
    values['A' + d] = static_cast<std::uint8_t>(10 + d);
    values['a' + d] = static_cast<std::uint8_t>(10 + d);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> HEX_VALUES = make_hex_values();
static_assert(HEX_VALUES['0'] == 0 && HEX_VALUES['F'] == 15 && HEX_VALUES['f'] == 15 &&
              HEX_VALUES['G'] == 0xFF && HEX_VALUES['='] == 0xFF);

}  // namespace

QuotedLine decode_quoted_line(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  QuotedLine line;
  std::size_t at = 0;
  while (at < count) {
    const std::uint8_t byte = in[at];
    if (byte != '=') {
      out[line.length++] = byte;
      ++at;
      continue;
    }
    if (at + 1 == count) {
      line.continues = true;
      break;
    }
    const std::uint8_t high = HEX_VALUES[in[at + 1]];
    const std::uint8_t low = at + 2 < count ? HEX_VALUES[in[at + 2]] : 0xFF;
    if ((high | low) <= 0x0F) {
      out[line.length++] = static_cast<std::uint8_t>(high << 4 | low);
      ++line.escapes;
      at += 3;
    } else {
      out[line.length++] = byte;
      ++at;
    }
  }
  return line;
}

bool looks_quoted_printable(const std::uint8_t* in, std::size_t count) {
  if (count > 0 && in[count - 1] == '=') return true;
  for (std::size_t at = 0; at + 2 < count; ++at) {
    if (in[at] == '=' && (HEX_VALUES[in[at + 1]] | HEX_VALUES[in[at + 2]]) <= 0x0F) return true;
  }
  return false;
}

}  // namespace korvex::mailpath
