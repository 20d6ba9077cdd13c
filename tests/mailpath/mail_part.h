// The text of part files for the tests of the undoing: encoded in memory as the encoder writes
// them (CR LF line ends), from data of 8-bit bytes, the lines the line reader gives of a text, and
// the quoted-printable of mail clients that encode the line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/files.h"
#include "support/mail_transforms.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"

namespace korvex::mailpath::testing {

// The bytes of part `k` of a sequence of `lines` data lines in parts of `lines_per_part`.
inline std::string part_text(int lines, int lines_per_part = 40, int k = 0,
                             std::uint64_t seed = 3) {
  support::SequenceLayout layout;
  layout.lines_per_part = lines_per_part;
  const std::string data =
      support::sample_bytes(static_cast<std::size_t>(lines) * codec::PAYLOAD_BYTES - 5, seed);
  return support::Sequence::encoded(data, layout).part(k).bytes();
}

// The lines that the line reader gives of `text`, without their newlines.
inline std::vector<std::string> lines_read(const std::string& text) {
  platform::LineReader reader =
      platform::LineReader::from_bytes("part", std::vector<std::uint8_t>(text.begin(), text.end()));
  std::vector<std::string> lines;
  std::uint8_t line[256];
  for (int length; (length = reader.read_line(line, sizeof line)) > 0;) {
    std::string text_line(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length));
    if (!text_line.empty() && text_line.back() == '\n') text_line.pop_back();
    lines.push_back(text_line);
  }
  return lines;
}

// How a mail client writes the CR LF of a line in quoted-printable.
enum class EncodedLineEnd {
  BEFORE_LINE_BREAK,  // "=0D" and the line break (mutt with allow_8bit=no)
  BEFORE_SOFT_BREAK,  // "=0D=0A" and a soft line break (s-nail)
};

// `text` in quoted-printable (support::quoted_printable) with the CR LF of its lines encoded as
// `form` says, every line break of the encoding an LF, as those clients hand a mail to their
// mail transfer agent. A line ending in LF alone keeps it.
inline std::string quoted_printable_of_line_ends(const std::string& text, EncodedLineEnd form) {
  const std::string encoded = support::quoted_printable(text);
  const std::string crlf = form == EncodedLineEnd::BEFORE_LINE_BREAK ? "=0D\n" : "=0D=0A=\n";
  std::string out;
  for (std::size_t at = 0; at < encoded.size();) {
    std::size_t end = encoded.find('\n', at);
    if (end == std::string::npos) end = encoded.size();
    std::string line = encoded.substr(at, end - at);
    at = end + 1;
    // The encoding writes "=" for itself as "=3D": a final "=" is a soft line break.
    const bool had_cr = !line.empty() && line.back() == '\r';
    if (had_cr) line.pop_back();
    const bool soft = !line.empty() && line.back() == '=';
    out += line;
    if (end == encoded.size()) break;
    out += had_cr && !soft ? crlf : "\n";
  }
  return out;
}

inline std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace korvex::mailpath::testing
