// The layout of one line: lead group, payload or text, check characters, newline.
// Every reader and writer of lines takes its column numbers from here, each derived from the last.
#pragma once

#include <cstdint>

namespace korvex::codec {

inline constexpr int GROUP_WIDTH = 4;      // characters per digit group
inline constexpr int PAYLOAD_GROUPS = 18;  // digit groups of payload after the lead group

inline constexpr int LEAD_COLUMN = 0;                                // columns 0-3: lead group
inline constexpr int PAYLOAD_COLUMN = LEAD_COLUMN + GROUP_WIDTH;     // columns 4-75: payload
inline constexpr int PAYLOAD_BYTES = PAYLOAD_GROUPS * GROUP_WIDTH;   // 72 bytes or characters
inline constexpr int CHECK_COLUMN = PAYLOAD_COLUMN + PAYLOAD_BYTES;  // columns 76-78: check
inline constexpr int CONTENT_COLUMNS = CHECK_COLUMN;                 // covered by the line check
inline constexpr int CHECK_CHARS = 3;                                // base-216 digits of the CRC
inline constexpr int NEWLINE_COLUMN = CHECK_COLUMN + CHECK_CHARS;    // column 79
inline constexpr int LINE_LENGTH = NEWLINE_COLUMN + 1;               // 80, newline included
inline constexpr int SHORT_LINE_LENGTH = CONTENT_COLUMNS + 1;        // 77: without check chars
inline constexpr int MISSING_LINE_LENGTH = LINE_LENGTH - 1;          // 79: one character lost
inline constexpr int EXTRA_LINE_LENGTH = LINE_LENGTH + 1;            // 81: one character added
inline constexpr int LINE_BUFFER_SIZE = EXTRA_LINE_LENGTH + 1;       // with its terminator

// The sequence value of a line: 13 bits in a data line, whose lead group also holds the 13-bit
// payload CRC and the 18 spare bits of the payload groups.
inline constexpr int SEQUENCE_BITS = 13;
inline constexpr int DATA_SEQUENCE_LIMIT = 1 << SEQUENCE_BITS;  // data-line values stay below
inline constexpr std::uint16_t HEADER_SEQUENCE = DATA_SEQUENCE_LIMIT - 1;  // every header line

// A data file is cut into lines of PAYLOAD_BYTES bytes, the last one shorter unless the size is
// a multiple: the number of lines of a file of `size` bytes, and the bytes of its last line.
constexpr std::int64_t lines_of_size(std::int64_t size) {
  return (size + PAYLOAD_BYTES - 1) / PAYLOAD_BYTES;
}
constexpr int last_line_length(std::int64_t size) {
  return size % PAYLOAD_BYTES == 0 ? PAYLOAD_BYTES : static_cast<int>(size % PAYLOAD_BYTES);
}

static_assert(PAYLOAD_BYTES == 72 && CONTENT_COLUMNS == 76 && LINE_LENGTH == 80);
static_assert(lines_of_size(0) == 0 && lines_of_size(72) == 1 && lines_of_size(73) == 2);
static_assert(last_line_length(72) == 72 && last_line_length(73) == 1);
static_assert(HEADER_SEQUENCE == 8191);

}  // namespace korvex::codec
