// Reconstitution of a line that lost one character: finds the character and where it stood.
// The line source calls it for lines of 79 characters; on success the line is 80 long again.
#pragma once

#include <cstdint>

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

// The insertion the search order takes: positions 75 down to 0 and, within a position, the
// alphabet's characters in ascending digit order; the first that makes the line CRC of the 76
// completed content columns equal the check value in columns 75-77 wins. In a run of equal
// characters this is the rightmost position. Reads columns 0-77; no candidate is tried one by
// one: the check value is run back over the tail, which leaves at most one byte per position.
MissingByte find_missing_byte(const std::uint8_t* line);

// The same answer by the plain search over all 76 x 216 candidates, each a register continued
// from the prefix register. Slow (632,016 register steps when nothing matches); kept as the
// reference that the fast search is compared with.
MissingByte find_missing_byte_reference(const std::uint8_t* line);

// Repairs a 79-character line in a buffer of at least 81 bytes. INSERTED: columns p to 79 moved
// one column to the right, the character stored in column p, the line now 80 characters with
// its newline in column 79 and the terminator in column 80, and "Missing Bytes Inserted"
// counted. NO_MATCH: the line is untouched. The observer hears missing_byte_search(true) before
// the search and missing_byte_search(false) after it (after the counter on success). Allocates
// nothing.
MissingByteRepair insert_missing_byte(std::uint8_t* line, Counters& counters);

// insert_missing_byte through the plain search.
MissingByteRepair insert_missing_byte_reference(std::uint8_t* line, Counters& counters);

}  // namespace korvex::repair
