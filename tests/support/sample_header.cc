// The sample header record of the test kit and its printer.
// Linked into every test program through korvex_test_support.
#include "support/sample_header.h"

#include <ios>

namespace korvex::support {

parts::PartHeader sample_header() {
  parts::PartHeader header;
  header.file_name = "REPORT.TXT";
  header.file_stamp = 0x5A6B7C8D;
  header.file_size = 14401;
  header.part_number = 2;
  header.part_count = 2;
  header.lines_per_part = 200;
  header.first_line = 200;
  header.creation_stamp = 0x5A6C0102;
  header.tag = "ORG";
  return header;
}

}  // namespace korvex::support

namespace korvex::parts {

void PrintTo(const PartHeader& h, std::ostream* out) {
  *out << "{version \"" << h.version << "\", file \"" << h.file_name << "\", stamp 0x" << std::hex
       << h.file_stamp << std::dec << ", size " << h.file_size << ", part " << h.part_number
       << " of " << h.part_count << ", " << h.lines_per_part << " lines per part, first line "
       << h.first_line << ", created 0x" << std::hex << h.creation_stamp << std::dec << ", tag \""
       << h.tag << "\"}";
}

}  // namespace korvex::parts
