// The quoted-printable encoding of mail clients undone line by line: "=XX" back to its byte, a
// soft line break ("=" at the end of a line) joining the line with the next one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvex::mailpath {

// What one encoded line gave.
struct QuotedLine {
  std::size_t length = 0;   // bytes written
  bool continues = false;   // it ended in a soft line break: the next line belongs to it
  std::size_t escapes = 0;  // "=XX" sequences decoded
};

// Decodes the `count` bytes of one line (without its line end) at `in` into `out` (room for
// `count` bytes). "=" and two hexadecimal digits (of either case) give the byte they spell; a
// final "=" is a soft line break; any other "=" stays as it is, as do all other bytes (a line
// that was not encoded comes back unchanged, unless it holds such a sequence).
QuotedLine decode_quoted_line(const std::uint8_t* in, std::size_t count, std::uint8_t* out);

// True when the line (without its line end) holds an escape or ends in a soft line break: a line
// of a part file that went through the encoding always does, as every line holds bytes above
// 0x7F or an "=".
bool looks_quoted_printable(const std::uint8_t* in, std::size_t count);

}  // namespace korvex::mailpath
