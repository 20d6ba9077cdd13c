// The quoted-printable encoding of mail clients undone line by line: "=XX" back to its byte, a
// soft line break ("=" at the end of a line) joining the line with the next one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailpath/blocks.h"

namespace korvex::mailpath {

// Decodes the escapes of the `count` bytes at `in` into `out` (room for `count` bytes) and
// returns the number of bytes written: "=" and two hexadecimal digits (of either case) give the
// byte they spell; any other "=" stays as it is, as do all other bytes (a line that was not
// encoded comes back unchanged, unless it holds such a sequence). Soft line breaks must be gone:
// a final "=" stays too. Long texts are decoded in blocks whose positions are judged side by
// side.
std::size_t decode_quoted_escapes(const std::uint8_t* in, std::size_t count, std::uint8_t* out);

// Decodes a whole text of `count` bytes at `in` into `out` (room for `count` bytes) and returns
// the number of bytes written: soft line breaks ("=" and the line end after it, with its CRs)
// are removed, the escapes of the lines they join decoded, line ends kept. A text without any LF
// ends its lines with CR, as the line reader reads it.
std::size_t decode_quoted_text(const std::uint8_t* in, std::size_t count, std::uint8_t* out);
// The same in the given blocks, which the processor must have.
std::size_t decode_quoted_text_in(Blocks blocks, const std::uint8_t* in, std::size_t count,
                                  std::uint8_t* out);

// True when the line (without its line end) holds an escape or ends in a soft line break: a line
// of a part file that went through the encoding always does, as every line holds bytes above
// 0x7F or an "=".
bool looks_quoted_printable(const std::uint8_t* in, std::size_t count);

}  // namespace korvex::mailpath
