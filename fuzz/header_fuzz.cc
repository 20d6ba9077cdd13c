// Fuzz target for the header search: find_header on arbitrary files, with and without repairs,
// called again and again as the readers do, with each header found written back and re-read.
//
// Property: every search either finds a header and reads on or fails; no name or tag is parsed
// wider than its column; and every header that a writer could write comes back unchanged from its
// own text and from its own checked header line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/line_source.h"
#include "fuzz_support.h"
#include "parts/header_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "repair/counters.h"

namespace {

using namespace korvex;
using fuzz::require;
using parts::PartHeader;

constexpr const char* PART_NAME = "PART.L01";
// Read buffers: one input in eight, by its length, gets a small one (3 or 61 bytes) that puts the
// buffer's edges everywhere in the lines; the rest get the usual size.
std::size_t buffer_size_for(std::size_t size) {
  switch (size % 8) {
    case 0:
      return 3;
    case 1:
      return 61;
    default:
      return fuzz::stream_buffer(false);
  }
}

bool plain_word(const std::string& word, std::size_t width) {
  if (word.empty() || word.size() > width) return false;
  for (char c : word) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

// Fields that a writer of header lines can produce: each fits its column width.
bool writable(const PartHeader& h) {
  return plain_word(h.file_name, 12) && plain_word(h.tag, 3) && h.version.size() == 3 &&
         h.file_size >= 0 && h.file_size <= parts::MAX_FILE_SIZE && h.part_number <= 0xFF &&
         h.part_count <= 0xFF && h.lines_per_part <= 9999 && h.first_line >= 0 &&
         h.first_line <= 0xFFFFFFF;
}

// A header that a writer could have written comes back unchanged from its own line.
void check_round_trip(const PartHeader& header) {
  require(header.file_name.size() <= 12, "a file name longer than 12 characters was parsed");
  require(header.tag.size() <= 3, "a tag longer than 3 characters was parsed");
  if (!writable(header)) return;
  const std::string text = parts::header_text(header);
  require(text.size() == codec::PAYLOAD_BYTES, "a header text is not 72 characters");
  PartHeader back;
  parts::parse_header_text(text, back);
  require(back == header, "a written header does not parse back to its fields");

  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
  parts::build_header_line(header, line);
  require(line[codec::NEWLINE_COLUMN] == '\n' && line[codec::LINE_LENGTH] == 0,
          "a header line is not 80 characters");
  require(codec::matches_check(line), "a header line fails its check");
  require(text.compare(0, text.size(), reinterpret_cast<const char*>(line + codec::PAYLOAD_COLUMN),
                       codec::PAYLOAD_BYTES) == 0,
          "a header line does not carry its text");
  require(codec::decode_line(codec::LineMode::TEXT, line) == codec::HEADER_SEQUENCE,
          "a header line does not decode as a header");
}

// Searches the part file for header after header until the search fails, as the decoder
// does part after part: with `repairs` as the decoder searches, without as the correction job.
void search_all(std::size_t size, parts::LineRepair* repairs) {
  std::optional<platform::LineReader> reader =
      platform::LineReader::open(PART_NAME, buffer_size_for(size));
  require(reader.has_value(), "the part file does not open");

  // Every search that finds a header consumes its line, so the file ends after at most one
  // search per line.
  PartHeader header;
  const std::size_t most_searches = size + 1;
  for (std::size_t search = 0;; ++search) {
    require(search <= most_searches, "find_header found headers without reading on");
    if (!parts::find_header(*reader, header, repairs)) return;
    check_round_trip(header);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::SandboxRun run;
  fuzz::write_file(PART_NAME, std::string_view(reinterpret_cast<const char*>(data), size));
  search_all(size, nullptr);
  repair::Counters counters;
  repair::RepairContext repairs{counters, fuzz::loaded_table(), fuzz::table_file()};
  decoder::HeaderRepair header_repair(repairs);
  search_all(size, &header_repair);
  return 0;
}
