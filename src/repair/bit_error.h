// Correction of one altered character in a line of the right length, through the table file.
// The line source runs it on 80-character data lines; the line's decoding then decides.
#pragma once

#include <cstdint>

#include "repair/counters.h"
#include "repair/table_file.h"

namespace korvex::repair {

// The run-wide state the repairs share, owned by the decoding run for its whole length.
struct RepairContext {
  Counters& counters;           // the run's statistics counters
  BitTable& table;              // the table file, loaded on first need
  TableFileSource& table_file;  // where it is loaded from
};

// What correct_bit_error did.
enum class BitErrorRepair : std::uint8_t {
  NOT_NEEDED,  // the line matches its check characters
  CORRECTED,   // one altered character was put right ("Bit Errors Corrected")
  NO_TABLE,    // bit-error correction of the content is off for the run ("Bit Errors Uncorr.")
  NOT_LISTED,  // no single alteration explains it ("Bit Errors Uncorr.")
};

// Verifies an 80-character line (buffer of at least 81 bytes; columns 0-78 are read) against its
// check characters. NOT_NEEDED when it matches (nothing changed, no counter, the table file not
// needed). Otherwise the table file is loaded on the first such line (a failed load is told to
// the table file's source once and ends that correction for the run); when the syndrome is
// listed, column k is XORed with its mask. Else, when exactly one of the check characters differs
// from those the content's CRC spells, that one was altered and is put right (no table needed).
// Either way "Bit Errors Corrected" is counted (the line is not checked again); otherwise "Bit
// Errors Uncorr." is counted and the line left untouched.
BitErrorRepair correct_bit_error(std::uint8_t* line, RepairContext& context);

}  // namespace korvex::repair
