// Header, trailer and end lines of every file in the line format, and the search for a header.
// Writers use the builders; the decoder and the correction job use find_header to read parts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "parts/part_kinds.h"
#include "parts/version.h"
#include "platform/files.h"

namespace korvex::parts {

// The header lines' three version digits: the version without its dot ("1.02" gives "102").
static_assert(VERSION.size() == 4 && VERSION[1] == '.', "the version must read D.DD");
inline constexpr char VERSION_DIGIT_CHARS[] = {VERSION[0], VERSION[2], VERSION[3]};
inline constexpr std::string_view VERSION_DIGITS{VERSION_DIGIT_CHARS, sizeof VERSION_DIGIT_CHARS};
static_assert(VERSION_DIGITS.find_first_not_of("0123456789") == std::string_view::npos,
              "the version must read D.DD");
inline constexpr std::string_view END_LINES = "-e:\n/EX\n***END\n";
// A line of the format on disk, with its CR LF, and the end lines there.
inline constexpr int DISK_LINE_BYTES = codec::LINE_LENGTH + 1;
inline constexpr int END_LINES_DISK_BYTES = static_cast<int>(END_LINES.size()) + 3;

// The bytes of a full part file on disk: header, `lines` lines of the part, `extra_lines` more
// (a recovery file's copy of the manifest) and trailer, then the end lines.
constexpr std::int64_t part_file_bytes(std::int64_t lines, int extra_lines = 0) {
  return (lines + extra_lines + 2) * DISK_LINE_BYTES + END_LINES_DISK_BYTES;
}

// The most lines per part whose full part files (with `extra_lines` more) stay within `bytes`;
// 0 when not even a part without lines does.
constexpr std::int64_t lines_within_bytes(std::int64_t bytes, int extra_lines = 0) {
  const std::int64_t room = bytes - part_file_bytes(0, extra_lines);
  return room < 0 ? 0 : room / DISK_LINE_BYTES;
}
inline constexpr int HEADER_SEARCH_LINES = 20;  // a header must stand among a file's first lines
// Characters per line read by the search: a line of the format (80) with room for nine more, so
// that a header line that gained characters is still read whole and can be looked at; a longer
// line arrives in pieces of this many, each counting as one line of the search.
inline constexpr int HEADER_READ_LIMIT = codec::LINE_LENGTH + 9;
inline constexpr int MAX_LINES_PER_PART = codec::DATA_SEQUENCE_LIMIT;  // sequence values 0-8191
inline constexpr int MAX_FILE_SIZE = 9'999'999;  // the widest number the 7-column size field holds

// The fields of a header line, in the order in which they stand.
struct PartHeader {
  std::string version{VERSION_DIGITS};
  std::string file_name;          // data file name, at most 12 characters, no path
  std::uint32_t file_stamp = 0;   // DOS date and time of the data file
  std::int32_t file_size = 0;     // bytes of the data file
  std::uint16_t part_number = 0;  // 1 to 255
  std::uint16_t part_count = 0;
  std::uint16_t lines_per_part = 0;
  std::int32_t first_line = 0;       // line number of the first data line (see range_count)
  std::uint32_t creation_stamp = 0;  // start of the run that wrote the file
  std::string tag;                   // one of the tags of parts/part_kinds.h

  // A request file's header has no data lines: the field of the first line counts the ranges
  // that its request lines ask for.
  std::int32_t range_count() const { return first_line; }
  void set_range_count(std::int32_t count) { first_line = count; }

  bool operator==(const PartHeader&) const = default;
};

// The 72-character text of a header line.
std::string header_text(const PartHeader& header);

// A complete text line into `line` (at least 81 bytes): the first `length` characters of
// `text`, cut or blank-padded to 72, with the lead group for `sequence`, the check characters and
// the newline. Header, trailer, request and closing lines are all made this way.
void build_text_line(const char* text, int length, std::uint16_t sequence, std::uint8_t* line);

// A complete header line (80 characters with newline, terminator at column 80) into `line`,
// which holds at least 81 bytes.
void build_header_line(const PartHeader& header, std::uint8_t* line);

// A complete trailer line for the part file `part_name` into `line` (at least 81 bytes).
void build_trailer_line(std::string_view part_name, std::uint32_t creation_stamp,
                        std::uint16_t sequence, std::uint8_t* line);

// True when columns 4-13 of a line read as a trailer (" KORVEX --" or " VESTRA --").
bool is_trailer_line(const std::uint8_t* line);

// Parses the 72 text characters of a header line (from line column 4) into `header`, field by
// field, like the format " KO%4s%3d %12s %X %7lU %2x/%2x %u %X %X %3s": parsing stops at the first
// field that does not parse, and that field and all after it keep their values. Numbers too large
// for their field read as the field's largest value (see TextScanner); "version" and the rest of
// the product name are read and ignored.
void parse_header_text(std::string_view text, PartHeader& header);

// The repair that a reader of parts hands the header search, so that one damaged character does
// not cost a part's header. The decoder's repairs a candidate as its line source repairs a line.
class LineRepair {
 public:
  virtual ~LineRepair() = default;
  // Repairs in place a line of `length` characters, newline included, held in a buffer of at
  // least LINE_BUFFER_SIZE bytes, that may have lost, gained or had altered one character, and
  // returns its length afterwards. What it counts is held back until count_held(): a search may
  // pass the line over or leave it to be read again.
  virtual int repair_held(std::uint8_t* line, int length) = 0;
  // Counts what the last call of repair_held() found.
  virtual void count_held() = 0;
  // Counts the text removed from before a header taken at the end of a longer line.
  virtual void count_text_removed() = 0;
};

// Searches the first lines of `reader` for a header line (77 or 80 characters, sequence value
// 8191 in text mode) and parses it into `header`; fields that do not parse keep their values.
// A header at the end of a longer line (behind a modem's noise or a pager's prompt) is found
// there. With `repair`, a candidate that is not a header as read is repaired and looked at again,
// what the repairs find counted only for the header; without it lines are taken as read.
// When the first HEADER_SEARCH_LINES lines hold neither a header nor a line that matches its
// check (the part's lines have not begun: a long mail header, the quoted headers of a forwarded
// mail), the search reads on until a header, a line that matches its check or the end of the
// file. Returns true when found, the reader then standing at the next line. When none is found,
// the reader is set back to the first of the first lines that is long enough to be a line of the
// part (so that the part's lines are read from their start), else to the line after the first
// ones when the search read on. Prints nothing: a reader of parts that finds none says so
// (report_no_header of parts/job_files.h).
bool find_header(platform::LineReader& reader, PartHeader& header, LineRepair* repair = nullptr);

// Searches the rest of `reader`, to its end, for a header line that `accept` takes, called with
// the parsed header and the offset at which its line begins (one that it refuses is passed over
// like any other line); lines are repaired as find_header repairs them, and what the repairs
// find is counted only for the header taken. Prints nothing. Returns true when found, the reader
// then standing at the next line and `header` holding the header taken.
bool find_next_header(platform::LineReader& reader, PartHeader& header, LineRepair& repair,
                      const std::function<bool(const PartHeader&, std::int64_t)>& accept);

}  // namespace korvex::parts
