// Removal of one extra character from a line: a doubled character first, else a random one.
// The line source calls it for lines of 81 characters; on success the line is 80 long again.
#pragma once

#include <cstdint>

#include "codec/line_format.h"
#include "repair/counters.h"

namespace korvex::repair {

// What remove_extra_byte did.
enum class ExtraByteRepair : std::uint8_t {
  DUPLICATE_REMOVED,  // a doubled character was removed ("Duplicate Bytes")
  RANDOM_REMOVED,     // another character was removed ("Random Bytes Remvd")
  NO_MATCH,           // no removal explains the line; it is untouched
};

// Which column to remove and what that removal is; column -1 when no removal matches.
struct ExtraByte {
  int column = -1;
  ExtraByteRepair repair = ExtraByteRepair::NO_MATCH;
};

// The removal the search order takes. Phase 1: the first column j of every run of two or more
// equal characters in columns 0-80, ascending; j up to 76 matches when the CRC of columns 0-76
// without j equals the check value in columns 77-79 (E0), and j = 77, 78, 79 when the CRC of
// columns 0-75 (Q) equals the check characters with column j left out (E1, E2, E3). Phase 2:
// every column 0-76 ascending against E0, then Q against E1, E2, E3 (columns 77, 78, 79).
// Reads columns 0-80. Each content candidate's CRC is a sum of table entries, kept as running
// sums over the line, so that each candidate is a single comparison.
ExtraByte find_extra_byte(const std::uint8_t* line);

// The same answer by the plain search: each content candidate continues its prefix register
// over the columns after it. Kept as the reference that the fast search is compared with.
ExtraByte find_extra_byte_reference(const std::uint8_t* line);

// Repairs an 81-character line in a buffer of at least 82 bytes. On a removal, counted under its
// counter, columns k+1 to 81 move one column towards the start, so the line is 80 characters
// with the terminator in column 80. With NO_MATCH the line is untouched and no counter changes.
// Shows nothing; allocates nothing.
ExtraByteRepair remove_extra_byte(std::uint8_t* line, Counters& counters);

// remove_extra_byte through the plain search.
ExtraByteRepair remove_extra_byte_reference(std::uint8_t* line, Counters& counters);

}  // namespace korvex::repair
