// Reconstitution of a line that lost one character, of its content or of its check characters:
// finds the character and where it stood. On success a 79-character line is 80 long again.
#pragma once

#include <cstdint>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "repair/counters.h"

namespace korvex::repair {

// What insert_missing_byte did.
enum class MissingByteRepair : std::uint8_t {
  INSERTED,  // the lost character is back ("Missing Bytes Inserted")
  NO_MATCH,  // no insertion explains the line; it is untouched
};

// Where a lost character is put back, and which; column -1 when no insertion matches.
struct MissingByte {
  int column = -1;
  std::uint8_t byte = 0;
};

// The insertion the search order takes: content positions 75 down to 0 and, within a position,
// the characters that may be missing (the alphabet's; in a text line the blank too) in
// ascending order; the first that makes the line CRC of the 76 completed content columns equal
// the check value in columns 75-77 wins. In a run of equal characters this is the rightmost
// position. When none does, the content arrived whole and a check character was lost: the two
// in columns 76 and 77 must be two of the three that the CRC of columns 0-75 spells, and the
// third is put back where it stood. Reads columns 0-77; no candidate is tried one by one: the
// check value is run back over the tail, which leaves at most one byte per position.
MissingByte find_missing_byte(const std::uint8_t* line,
                              codec::LineMode mode = codec::LineMode::DATA);

// The same answer by the plain search over every candidate, each a register continued from the
// prefix register, and every check character tried in each place. Slow (632,016 register steps
// when nothing matches); kept as the reference that the fast search is compared with.
MissingByte find_missing_byte_reference(const std::uint8_t* line,
                                        codec::LineMode mode = codec::LineMode::DATA);

// Repairs a 79-character line in a buffer of at least 81 bytes. INSERTED: columns p to 79 moved
// one column to the right, the character stored in column p, the line now 80 characters with
// its newline in column 79 and the terminator in column 80, and "Missing Bytes Inserted"
// counted. NO_MATCH: the line is untouched. The observer hears missing_byte_search(true) before
// the search and missing_byte_search(false) after it (after the counter on success). Allocates
// nothing.
MissingByteRepair insert_missing_byte(std::uint8_t* line, Counters& counters,
                                      codec::LineMode mode = codec::LineMode::DATA);

// insert_missing_byte through the plain search.
MissingByteRepair insert_missing_byte_reference(std::uint8_t* line, Counters& counters,
                                                codec::LineMode mode = codec::LineMode::DATA);

}  // namespace korvex::repair
