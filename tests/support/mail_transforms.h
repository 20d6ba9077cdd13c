// What gateways and mail clients do to the text of a part file, made in test code the way the
// tools that do it on Linux do it: the model of a mail path, as support/channel is of the channel.
#pragma once

#include <string>

namespace korvex::support {

// The bytes of `text` as UTF-8, converted from the 8-bit set that iconv knows as `iconv_name`
// byte by byte through iconv(3), or on Windows through the set's code page ("ISO-8859-1",
// "CP1252", "CP437", "CP850", "KOI8-R"); a byte that the set leaves undefined becomes the code
// point of its own value, as gateways and web browsers convert it.
std::string to_utf8(const std::string& text, const char* iconv_name);

// Quoted-printable as mail clients write it (RFC 2045, as Python's quopri): "=" and every byte
// outside 0x20-0x7E but the tab as "=XX" with upper-case digits, a blank or tab before a line end
// too; a line that would grow beyond 76 characters broken with a soft line break ("=" at its
// end), never inside an escape; the line ends of `text` (LF or CR LF) kept, soft ones alike.
std::string quoted_printable(const std::string& text);

// Every line with `prefix` before it, as a reply quotes it (sed 's/^/> /').
std::string quoted(const std::string& text, const std::string& prefix);

// Every line longer than `width` characters cut after each `width` of them (fold -w), the CR of
// a CR LF staying with the last piece.
std::string folded(const std::string& text, int width);

// Every LF with CR CR before it, as after LF -> CR LF was applied to CR LF text.
std::string with_doubled_line_ends(const std::string& text);

// The UTF-8 byte-order mark before the first line.
std::string with_byte_order_mark(const std::string& text);

// Every byte with its 8th bit cleared, as a 7-bit path delivers it.
std::string with_eighth_bit_cleared(const std::string& text);

}  // namespace korvex::support
