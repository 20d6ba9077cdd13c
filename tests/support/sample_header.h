// A header record with every field set, for tests that need one to write, parse or change, and
// the way GoogleTest prints a header record when two of them differ.
#pragma once

#include <ostream>

#include "parts/header_line.h"

namespace korvex::support {

// The header of part 2 of 2 of REPORT.TXT, 14,401 bytes in parts of 200 lines:
// " KORVEX102 REPORT.TXT   5A6B7C8D   14401 02/02 0200 00000C8 5A6C0102 ORG".
parts::PartHeader sample_header();

}  // namespace korvex::support

namespace korvex::parts {

// Found by GoogleTest through the record's namespace.
void PrintTo(const PartHeader& header, std::ostream* out);

}  // namespace korvex::parts
