// The line source: reads the raw lines of one part file, repairs them by their length, tells
// what each is (a data line and its number, a trailer, a manifest line, an unusable line).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parts/header_line.h"
#include "platform/files.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/line_repair.h"

namespace korvex::decoder {

struct ReceivedManifest;

// A raw line is read in pieces of at most READ_LIMIT characters, twice the 77 of a line without
// its check characters, as the reader of parts always has: a longer run of characters (lines
// whose line ends were lost, a binary file) arrives in pieces, each classified by its own length.
// A slot holds a piece and its terminator.
inline constexpr int READ_LIMIT = 2 * codec::SHORT_LINE_LENGTH;
inline constexpr int LINE_SLOT_SIZE = READ_LIMIT + 1;
static_assert(READ_LIMIT == 154);

using LineBuffer = std::array<std::uint8_t, LINE_SLOT_SIZE>;

// How the sequencer wants the next line. Every line gets every repair either way; out of sequence
// the lines too short for any repair are passed over (and counted) without being copied.
enum class ReadMode : std::uint8_t { IN_SEQUENCE, PROBING };

// What a raw line turned out to be.
enum class LineKind : std::uint8_t {
  DATA,         // a data line that matches its check, decoded: its payload in columns 4-75
  UNCHECKED,    // a data line without check characters, decoded: its place must confirm it
  UNUSABLE,     // no repair explains it, or it belongs to no line of the part
  HEADER,       // a header line among the part's lines: where the next part may begin
  MANIFEST,     // a manifest line of a recovery file, taken; no line of the sequence
  TRAILER,      // the trailer line: the part has ended
  END_OF_FILE,  // the file has ended (or could not be read on)
};

// After the end of a part, what the source found to read next.
enum class NextPart : std::uint8_t {
  NONE_LEFT,     // no further part: the source is exhausted
  OPENED,        // a further part is read from now on
  OPENED_FIRST,  // the part opened is its sequence's first: its first line needs no second one
};

// Sixteen bytes, so that it is returned in registers.
struct SourceLine {
  LineKind kind = LineKind::END_OF_FILE;
  NextPart next = NextPart::NONE_LEFT;  // after TRAILER and END_OF_FILE, set by the part sequence
  std::int64_t number = -1;             // of a DATA line: first_line + its sequence value
};
static_assert(sizeof(SourceLine) == 16);

// Where a part's data lines lie: numbered from `first_line`, their sequence values below
// `sequence_limit` (its lines per part, for the parts of an encoded sequence and recovery files;
// a correction part's lines lie wherever the request asked).
struct PartLines {
  std::int32_t first_line = 0;
  std::int32_t sequence_limit = codec::DATA_SEQUENCE_LIMIT;
};

// Reads one part file from where its header left the reader. Line numbers are held in 64 bits:
// they are sums of a header's first_line and a sequence value, and headers come from the channel.
class LineSource {
 public:
  // Reads `stream`, its data lines where `lines` puts them. With `manifest`, the file is a
  // recovery file, whose manifest lines are taken there.
  LineSource(platform::LineReader stream, PartLines lines, repair::RepairContext& repairs,
             ReceivedManifest* manifest);

  // Reads the next line into `line`, repaired (repair::repair_line). Two lines that lost the line
  // feed between them, whose CR stayed, are read as the two lines. A trailer is recognised
  // whatever its check says. A text line (a blank where a data line has a digit group) is never
  // taken for data: the header of a part that follows in the file, or nothing of this part; nor
  // is a line whose sequence value lies beyond the part (a foreign line, or a repair that found
  // another line than was sent), which counts as a "Line Corruption".
  SourceLine read(LineBuffer& line, ReadMode mode);

  // The part's data lines lie where `lines` puts them from now on: the file holds the next part,
  // whose header has just been read.
  void renumber(PartLines lines);

  // Whether the part ended (END_OF_FILE) before the end of its file: a line came with the
  // sequence value of an earlier line of the part but other bytes. A part's lines carry each
  // sequence value once, so from there the file holds another part whose header was lost (two
  // parts saved in one file, the end of the first and the start of the second lost between
  // them); its lines would be numbered as the first part's. They are not read as this part's.
  bool boundary_lost() const { return boundary_lost_; }

  platform::LineReader& stream() { return stream_; }

 private:
  // The name of the part's file in its directory.
  std::string_view file_name() const;
  int read_piece(LineBuffer& line, ReadMode mode);

  // What follows a CR that ended a line which lost its line feed, read as the next line's start.
  int split_at_carriage_return(LineBuffer& line, int length);

  platform::LineReader stream_;
  PartLines lines_;
  repair::RepairContext& repairs_;
  ReceivedManifest* manifest_;
  LineBuffer pending_{};
  int pending_length_ = 0;
  bool split_ = false;  // the line read now ended at a CR, its line feed lost
  // Whether the checked data line just read, of `sequence`, can be a line of this part: not when
  // a line of the part confirmed by the one after it had that sequence value and other bytes.
  bool fits_lines_seen(const LineBuffer& line, std::uint16_t sequence);
  // Reads the rest of a recovery file for the manifest lines it holds, taking nothing else.
  void take_manifest_lines_left(LineBuffer& line);

  // By sequence value, a fingerprint of the bytes of the checked line read with it (0: none
  // yet) and whether the line after it followed: a repetition carries the same bytes, a line of
  // another part other ones.
  std::vector<std::uint32_t> seen_;
  int previous_sequence_ = -1;  // of the checked data line read last
  int conflict_ = -1;  // the sequence value of the line read last when it was another part's
  bool boundary_lost_ = false;
};

// The repair of the header search: a candidate line that lost, gained or had altered one
// character is repaired as a data line is (an intact 80-character line stays as it is).
class HeaderRepair final : public parts::LineRepair {
 public:
  explicit HeaderRepair(repair::RepairContext& repairs);
  // The held repairs count into a counters record of their own, unobserved, which count_held()
  // adds to the run's.
  int repair_held(std::uint8_t* line, int length) override;
  void count_held() override;
  void count_text_removed() override;

 private:
  repair::RepairContext& repairs_;
  repair::Counters held_counters_;
  repair::RepairContext held_;
};

// A repair whose findings are never counted: for a look at the header of a file that is searched
// again, with the counted repairs, if it is taken.
class UncountedRepair final : public parts::LineRepair {
 public:
  explicit UncountedRepair(HeaderRepair& repair) : repair_(repair) {}
  int repair_held(std::uint8_t* line, int length) override {
    return repair_.repair_held(line, length);
  }
  void count_held() override {}
  void count_text_removed() override {}

 private:
  HeaderRepair& repair_;
};

}  // namespace korvex::decoder
