// The layout of one line: lead group, payload or text, check characters, newline.
// Every reader and writer of lines takes its column numbers from here.
#pragma once

#include <cstdint>

namespace korvex::codec {

inline constexpr int LEAD_COLUMN = 0;       // columns 0-3: lead group
inline constexpr int GROUP_WIDTH = 4;       // characters per digit group
inline constexpr int PAYLOAD_COLUMN = 4;    // columns 4-75: payload groups or text
inline constexpr int PAYLOAD_BYTES = 72;    // file bytes (or text characters) per line
inline constexpr int PAYLOAD_GROUPS = 18;   // 72 bytes in groups of four
inline constexpr int CONTENT_COLUMNS = 76;  // columns covered by the line check
inline constexpr int CHECK_COLUMN = 76;     // columns 76-78: check characters
inline constexpr int CHECK_CHARS = 3;
inline constexpr int NEWLINE_COLUMN = 79;
inline constexpr int LINE_LENGTH = 80;        // a well-formed line, newline included
inline constexpr int SHORT_LINE_LENGTH = 77;  // content and newline, without check characters
inline constexpr int LINE_BUFFER_SIZE = 82;   // a line, its terminator and room for one more byte

inline constexpr std::uint16_t HEADER_SEQUENCE = 8191;  // sequence value of every header line
inline constexpr int DATA_SEQUENCE_LIMIT = 8192;        // data-line sequence values stay below this

}  // namespace korvex::codec
