// The part-writing loop shared by the encode job and the correction job: selected blocks of the
// data file become the data lines of a sequence of part files, each with header and trailer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "parts/header_line.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex::encoder {

// Line numbers `first` to `last`, both included.
struct LineRange {
  std::int32_t first = 0;
  std::int32_t last = -1;
};

// How the parts of one sequence are named and what their headers carry.
struct PartSequence {
  std::string base_name;  // "REPORT": the parts are REPORT.L01, REPORT.L02, ...
  char letter = 'L';      // 'L' for an encoded sequence, 'C' for corrections
  // version, file_name, file_stamp, file_size, part_count, lines_per_part (1 to 8192),
  // creation_stamp and tag; part_number and first_line are set for each part.
  parts::PartHeader header;
  // Complete text lines (LINE_LENGTH characters, newline last) that follow the header of every
  // part and stand again before its trailer: the manifest of a recovery file, which a part that
  // lost its first lines (a frame lost on the air, a modem's noise) keeps so. None in the parts of
  // a data file.
  std::vector<std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>> manifest_lines;
};

// What write_parts shows the blocks of data lines it reads to, and lends it the memory to read
// them into, so that a receiver that keeps them need not copy them.
class BlockReceiver {
 public:
  virtual ~BlockReceiver() = default;
  // Room for the next `count` blocks (PAYLOAD_BYTES each, count at most 512), which write_parts
  // reads there and goes on reading until it asks for the next room.
  virtual std::uint8_t* room(int count) = 0;
  // The blocks read into the room last given: line numbers `first_line` on, the last block of
  // the file completed with zero bytes. Blocks come in the order of the ranges, each once.
  virtual void received(std::int32_t first_line, int count) = 0;
};

// The number of parts that write_parts opens for `ranges`: a new part begins when the current
// one holds `lines_per_part` lines, or before a line whose sequence value (its line number minus
// the part's first line) would reach 8192, which a data line cannot carry.
int count_parts(std::span<const LineRange> ranges, int lines_per_part);

// Writes the parts for `ranges` (each first <= last, ascending, not overlapping, with first >= 0)
// from `data`: block L is bytes 72L to 72L+71, a block that the file does not fill is completed
// with zero bytes. Shows "writing 'NAME.L01'" and a dot for every 16th line of a part as progress,
// and ends the last part's line of it, unless another sequence follows (`followed`), whose first
// "writing" line begins on a line of its own. Every block is read into the room of `receiver`
// and shown to it, when there is one.
// Returns the number of parts written. A part file that cannot be created ends the run with exit
// code 12, a failed write through abort_on_write_error.
int write_parts(const PartSequence& sequence, std::span<const LineRange> ranges,
                platform::ByteReader& data, std::size_t buffer_size, platform::Console& console,
                BlockReceiver* receiver = nullptr, bool followed = false);

// Writes the parts of lines 0 to count - 1 whose blocks (PAYLOAD_BYTES each) stand in `blocks`,
// as write_parts writes them from a file: the recovery lines, which exist only in memory. Returns
// the number of parts written; fails as write_parts.
int write_parts_from(const PartSequence& sequence, std::span<const std::uint8_t> blocks,
                     std::size_t buffer_size, platform::Console& console);

// Writes the first part of a sequence that carries no line, as an empty data file is sent: its
// header (first line 0), its trailer (sequence value 0) and the end lines. Fails as write_parts.
void write_empty_part(const PartSequence& sequence, std::size_t buffer_size,
                      platform::Console& console);

}  // namespace korvex::encoder
