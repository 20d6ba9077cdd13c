// The mail path model of the tests: quoted-printable, reply quotes, folding, doubled line ends,
// byte-order mark and the 7-bit path (the conversion to UTF-8 is the system's, in utf8_*.cc).
#include "support/mail_transforms.h"

#include <cstdio>
#include <string_view>

namespace korvex::support {

namespace {

// Counts the "=" of a soft line break, which leaves 75 characters for the text before it.
constexpr std::size_t QUOTED_LINE_LIMIT = 76;

// Calls `line(content, line_end)` for every line of `text`, its CR LF or LF apart.
template <class Line>
void for_each_line(const std::string& text, Line&& line) {
  // "a\r\nb" gives ("a", CR LF) and ("b", empty). Text that ends in a line end gives no empty line
  // after it, and empty text gives no call at all.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      line(text.substr(at), std::string_view());
      return;
    }
    // Without the first test, an LF at the very start of the text would look at the character
    // before position 0.
    const bool crlf = end > at && text[end - 1] == '\r';
    line(text.substr(at, end - at - (crlf ? 1 : 0)), std::string_view(crlf ? "\r\n" : "\n"));
    at = end + 1;
  }
}

}  // namespace

std::string quoted_printable(const std::string& text) {
  std::string encoded;
  for_each_line(text, [&encoded](const std::string& line, std::string_view line_end) {
    std::string current;
    for (std::size_t k = 0; k < line.size(); ++k) {
      // Unsigned, so that bytes from 0x80 up compare as greater than 0x7E and print as two digits.
      const auto c = static_cast<unsigned char>(line[k]);
      const bool last = k + 1 == line.size();
      std::string piece(1, static_cast<char>(c));
      if (c == '=' || (c != '\t' && (c < 0x20 || c > 0x7E)) || (last && (c == ' ' || c == '\t'))) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "=%02X", c);
        piece = escape;
      }
      // A piece is one character or a whole escape of three, so an escape moves to the next line
      // undivided. With 74 characters in `current`, a plain letter still fits and "=3D" does not.
      if (current.size() + piece.size() > QUOTED_LINE_LIMIT - 1) {
        encoded += current + "=";
        encoded += line_end;
        current.clear();
      }
      current += piece;
    }
    encoded += current;
    encoded += line_end;
  });
  return encoded;
}

std::string quoted(const std::string& text, const std::string& prefix) {
  std::string out;
  for_each_line(text, [&](const std::string& line, std::string_view line_end) {
    out += prefix + line;
    out += line_end;
  });
  return out;
}

std::string folded(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(width);
  std::string out;
  for_each_line(text, [&](const std::string& line, std::string_view line_end) {
    std::size_t at = 0;
    // Ten characters at width 4 become 4, 4 and 2; a line of exactly `width` is not cut. The width
    // must be above 0, or `at` would not advance.
    while (line.size() - at > w) {
      out += line.substr(at, w) + "\n";
      at += w;
    }
    out += line.substr(at);
    out += line_end;
  });
  return out;
}

std::string with_doubled_line_ends(const std::string& text) {
  std::string out;
  for_each_line(text, [&out](const std::string& line, std::string_view line_end) {
    // LF and CR LF both end up as CR CR LF, and a last line without a line end stays without one.
    out += line + (line_end.empty() ? "" : "\r\r\n");
  });
  return out;
}

std::string with_byte_order_mark(const std::string& text) { return "\xEF\xBB\xBF" + text; }

std::string with_eighth_bit_cleared(const std::string& text) {
  std::string out = text;
  // 0xE9 becomes 0x69, for example, while ASCII text passes unchanged.
  for (char& c : out) c = static_cast<char>(c & 0x7F);
  return out;
}

}  // namespace korvex::support
