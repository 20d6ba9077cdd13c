// Packing a data line or a text line into its 76 content columns, and the reverse.
// The lead group carries the sequence value XOR the payload CRC, so damage shows as a wrong number.
#pragma once

#include <cstdint>

namespace korvex::codec {

enum class LineMode : std::uint8_t {
  TEXT = 0,  // 72 plain characters; lead group = (sequence XOR payload CRC) mod 65536
  DATA = 1,  // 72 payload bytes packed into 18 groups; lead group = field << 18 | spare bits
};

// Fills columns 0-75 of `line` from the 72 bytes (data) or characters (text) in columns 4-75.
// In data mode `sequence` must be below 8192. Columns 76 onwards are not touched.
void encode_line(LineMode mode, std::uint8_t* line, std::uint16_t sequence);

// Decodes columns 0-75 of a received line in place and returns the sequence value they yield;
// a damaged line yields, in all but rare cases, another number. In data mode columns 4-75 then
// hold the 72 payload bytes; in text mode they are left as received. A "*" in column 0 is read
// as "-" when column 2 holds ":", else as "/". Reads and writes columns 0-75 only; in text mode
// it writes nothing, so a line can still be repaired after it was tried as a header.
std::uint16_t decode_line(LineMode mode, std::uint8_t* line);

}  // namespace korvex::codec
