// The header, trailer and end lines of part, correction, merge and request files, and the
// header search with which every reader of these files finds and parses a part's header.
#include "parts/header_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/text_scanner.h"

namespace korvex::parts {

namespace {

using codec::PAYLOAD_BYTES;
using codec::PAYLOAD_COLUMN;

constexpr std::string_view TRAILER_MARK = " KORVEX --";
constexpr std::string_view OLD_TRAILER_MARK = " VESTRA --";
static_assert(TRAILER_MARK.size() == OLD_TRAILER_MARK.size());

// Text of exactly 72 characters: a longer format result is cut, a shorter one padded with blanks.
// The writers keep every field within its width, so neither happens in a file they write.
void put_text(const char* text, int length, std::uint8_t* line) {
  if (length < 0) length = 0;
  const int used = length < PAYLOAD_BYTES ? length : PAYLOAD_BYTES;
  std::memcpy(line + PAYLOAD_COLUMN, text, static_cast<std::size_t>(used));
  std::memset(line + PAYLOAD_COLUMN + used, ' ', static_cast<std::size_t>(PAYLOAD_BYTES - used));
}

int format_header(const PartHeader& h, char* out, std::size_t size) {
  return std::snprintf(out, size, " KORVEX%3s %-12s %08lX %7lu %02X/%02X %04u %07lX %08lX %3s",
                       h.version.c_str(), h.file_name.c_str(),
                       static_cast<unsigned long>(h.file_stamp),
                       static_cast<unsigned long>(static_cast<std::uint32_t>(h.file_size)),
                       unsigned{h.part_number}, unsigned{h.part_count}, unsigned{h.lines_per_part},
                       static_cast<unsigned long>(static_cast<std::uint32_t>(h.first_line)),
                       static_cast<unsigned long>(h.creation_stamp), h.tag.c_str());
}

// A header line is 77 characters (without check characters) or 80, newline included, and its
// lead group gives the header's sequence value.
bool is_header_line(std::uint8_t* line, int length) {
  if (length != codec::LINE_LENGTH && length != codec::SHORT_LINE_LENGTH) return false;
  if (line[length - 1] != '\n') return false;
  return codec::decode_line(codec::LineMode::TEXT, line) == codec::HEADER_SEQUENCE;
}

}  // namespace

void build_text_line(const char* text, int length, std::uint16_t sequence, std::uint8_t* line) {
  put_text(text, length, line);
  codec::encode_line(codec::LineMode::TEXT, line, sequence);
  codec::append_check_chars(line);
}

std::string header_text(const PartHeader& header) {
  char text[256];
  const int length = format_header(header, text, sizeof text);
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  put_text(text, length, line);
  return std::string(reinterpret_cast<const char*>(line + PAYLOAD_COLUMN), PAYLOAD_BYTES);
}

void build_header_line(const PartHeader& header, std::uint8_t* line) {
  char text[256];
  build_text_line(text, format_header(header, text, sizeof text), codec::HEADER_SEQUENCE, line);
}

void build_trailer_line(std::string_view part_name, std::uint32_t creation_stamp,
                        std::uint16_t sequence, std::uint8_t* line) {
  char text[128];
  const int length = std::snprintf(
      text, sizeof text, " KORVEX -- %-12.*s %08lX --- Error correcting QUENTAVOLDRISM ---",
      static_cast<int>(part_name.size()), part_name.data(),
      static_cast<unsigned long>(creation_stamp));
  build_text_line(text, length, sequence, line);
}

bool is_trailer_line(const std::uint8_t* line) {
  const auto* text = reinterpret_cast<const char*>(line + PAYLOAD_COLUMN);
  const std::string_view mark(text, TRAILER_MARK.size());
  return mark == TRAILER_MARK || mark == OLD_TRAILER_MARK;
}

void parse_header_text(std::string_view text, PartHeader& h) {
  TextScanner s(text);
  std::string ignored;
  std::uint32_t v = 0;
  s.skip_blanks();
  if (!s.literal("KO") || !s.word(4, ignored) || !s.number(10, 3, 0xFFFFFFFF, v)) return;
  if (!s.word(12, h.file_name)) return;
  if (!s.number(16, 0, 0xFFFFFFFF, v)) return;
  h.file_stamp = v;
  if (!s.number(10, 7, 0xFFFFFFFF, v)) return;
  h.file_size = static_cast<std::int32_t>(v);
  if (!s.number(16, 2, 0xFFFF, v)) return;
  h.part_number = static_cast<std::uint16_t>(v);
  if (!s.literal("/") || !s.number(16, 2, 0xFFFF, v)) return;
  h.part_count = static_cast<std::uint16_t>(v);
  if (!s.number(10, 0, 0xFFFF, v)) return;
  h.lines_per_part = static_cast<std::uint16_t>(v);
  if (!s.number(16, 0, 0xFFFFFFFF, v)) return;
  h.first_line = static_cast<std::int32_t>(v);
  if (!s.number(16, 0, 0xFFFFFFFF, v)) return;
  h.creation_stamp = v;
  s.word(3, h.tag);
}

namespace {

// What one line of a search is: a header (parsed), a line that matches its check (the part's
// lines have begun), or anything else.
enum class SearchLine { HEADER, SENT_LINE, OTHER };

// What the repairs find is counted only for the header: the search may pass over a line or leave
// it to be read again.
SearchLine look_at(std::uint8_t* line, int length, LineRepair* repair) {
  // A header as read is taken as it is, even when a check character was damaged.
  bool found = is_header_line(line, length);
  if (!found && length == codec::LINE_LENGTH && line[length - 1] == '\n' &&
      codec::matches_check(line)) {
    return SearchLine::SENT_LINE;
  }
  if (!found && repair != nullptr) {
    length = repair->repair_held(line, length);
    found = is_header_line(line, length);
    if (found) repair->count_held();
  }
  return found ? SearchLine::HEADER : SearchLine::OTHER;
}

// The end of the raw line that a search reads in pieces: a header line at the end of a line
// longer than a line and its one extra character (behind a modem's noise or the prompt of a
// pager, say) is found there.
class RawLineEnd {
 public:
  // Notes `piece` (`length` characters, read at `offset`); when it ends such a raw line, puts that
  // line's last LINE_LENGTH characters into `line` and returns true.
  bool ends_long_line(const std::uint8_t* piece, int length, std::int64_t offset,
                      std::uint8_t* line) {
    if (length <= 0) return false;
    if (kept_length_ == 0 && !inside_) start_ = offset;
    if (piece[length - 1] != '\n') {
      keep(piece, length);
      inside_ = true;
      return false;
    }
    const int kept = kept_length_;
    kept_length_ = 0;
    inside_ = false;
    if (kept + length <= codec::EXTRA_LINE_LENGTH) return false;
    const int from_kept = std::max(0, codec::LINE_LENGTH - length);
    std::memcpy(line, kept_ + kept - from_kept, static_cast<std::size_t>(from_kept));
    std::memcpy(line + from_kept, piece + length - (codec::LINE_LENGTH - from_kept),
                static_cast<std::size_t>(codec::LINE_LENGTH - from_kept));
    line[codec::LINE_LENGTH] = 0;
    return true;
  }

  // Where the raw line that ended last began.
  std::int64_t start() const { return start_; }

 private:
  // The last LINE_LENGTH characters of the pieces so far.
  void keep(const std::uint8_t* piece, int length) {
    if (length >= codec::LINE_LENGTH) {
      std::memcpy(kept_, piece + length - codec::LINE_LENGTH, codec::LINE_LENGTH);
      kept_length_ = codec::LINE_LENGTH;
      return;
    }
    const int stay = std::min(kept_length_, codec::LINE_LENGTH - length);
    std::memmove(kept_, kept_ + kept_length_ - stay, static_cast<std::size_t>(stay));
    std::memcpy(kept_ + stay, piece, static_cast<std::size_t>(length));
    kept_length_ = stay + length;
  }

  std::uint8_t kept_[codec::LINE_LENGTH] = {};
  int kept_length_ = 0;
  bool inside_ = false;  // a piece without its line end has been read
  std::int64_t start_ = 0;
};

// A header at the end of a long raw line, as the search reads it, into `line`: it must match its
// check, the text before it being no part of it.
bool header_at_end(RawLineEnd& end, const std::uint8_t* piece, int length, std::int64_t offset,
                   std::uint8_t* line) {
  return end.ends_long_line(piece, length, offset, line) && codec::matches_check(line) &&
         is_header_line(line, codec::LINE_LENGTH);
}

void parse_line(const std::uint8_t* line, PartHeader& header) {
  parse_header_text(
      std::string_view(reinterpret_cast<const char*>(line + PAYLOAD_COLUMN), PAYLOAD_BYTES),
      header);
}

}  // namespace

// Takes the header found at the end of a longer line, counting the text before it.
void take_at_end(const std::uint8_t* line, PartHeader& header, LineRepair* repair) {
  parse_line(line, header);
  if (repair != nullptr) repair->count_text_removed();
}

bool find_header(platform::LineReader& reader, PartHeader& header, LineRepair* repair) {
  // A longer line arrives in pieces, each counting as one line of the search.
  std::uint8_t line[HEADER_READ_LIMIT + 1];
  static_assert(HEADER_READ_LIMIT + 1 >= codec::LINE_BUFFER_SIZE, "the repairs need room");
  std::uint8_t at_end[codec::LINE_BUFFER_SIZE];
  RawLineEnd end;
  // Where the first line long enough to be one of the part's began: a search that finds no
  // header leaves the reader there, so that the part's lines are read from their start.
  std::optional<std::int64_t> first_candidate;
  bool line_start = true;
  bool lines_begun = false;
  bool ended = false;
  for (int i = 0; i < HEADER_SEARCH_LINES; ++i) {
    const std::int64_t offset = reader.tell();
    const int length = reader.read_line(line, HEADER_READ_LIMIT + 1);
    if (length <= 0) {
      ended = true;
      break;
    }
    if (header_at_end(end, line, length, offset, at_end)) {
      take_at_end(at_end, header, repair);
      return true;
    }
    if (line_start && !first_candidate && length >= codec::SHORT_LINE_LENGTH) {
      first_candidate = offset;
    }
    line_start = line[length - 1] == '\n';
    const SearchLine seen = look_at(line, length, repair);
    if (seen == SearchLine::HEADER) {
      parse_line(line, header);
      return true;
    }
    lines_begun = lines_begun || seen == SearchLine::SENT_LINE;
  }
  std::optional<std::int64_t> back_to = first_candidate;
  if (!ended && !lines_begun) {
    // Past a long mail header. The lines read here are read again when no header follows.
    if (!back_to) back_to = reader.tell();
    for (;;) {
      const std::int64_t offset = reader.tell();
      const int length = reader.read_line(line, HEADER_READ_LIMIT + 1);
      if (length <= 0) break;
      if (header_at_end(end, line, length, offset, at_end)) {
        take_at_end(at_end, header, repair);
        return true;
      }
      const SearchLine seen = look_at(line, length, repair);
      if (seen == SearchLine::HEADER) {
        parse_line(line, header);
        return true;
      }
      if (seen == SearchLine::SENT_LINE) break;
    }
  }
  if (back_to) reader.seek(*back_to);
  return false;
}

bool find_next_header(platform::LineReader& reader, PartHeader& header, LineRepair& repair,
                      const std::function<bool(const PartHeader&, std::int64_t)>& accept) {
  std::uint8_t line[HEADER_READ_LIMIT + 1];
  std::uint8_t at_end[codec::LINE_BUFFER_SIZE];
  RawLineEnd end;
  for (;;) {
    const std::int64_t offset = reader.tell();
    const int length = reader.read_line(line, HEADER_READ_LIMIT + 1);
    if (length <= 0) return false;
    if (header_at_end(end, line, length, offset, at_end)) {
      PartHeader candidate = header;
      parse_line(at_end, candidate);
      if (!accept(candidate, end.start())) continue;
      repair.count_text_removed();
      header = candidate;
      return true;
    }
    // A repaired header is counted only when it is taken.
    bool found = is_header_line(line, length);
    bool repaired = false;
    if (!found) {
      found = is_header_line(line, repair.repair_held(line, length));
      repaired = found;
    }
    if (!found) continue;
    PartHeader candidate = header;
    parse_line(line, candidate);
    if (!accept(candidate, offset)) continue;
    if (repaired) repair.count_held();
    header = candidate;
    return true;
  }
}

}  // namespace korvex::parts
