// The part-writing loop: reads the wanted blocks of the data file in large pieces, builds each
// line of a part in place in an output block, in the form it has on disk, and writes the block
// when it is full or the part ends.
#include "encoder/part_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "platform/paths.h"

namespace korvex::encoder {

using parts::end_run;
using parts::ExitCode;

namespace {

using codec::PAYLOAD_BYTES;

constexpr int READ_LINES = 512;  // blocks fetched from the data file per read
constexpr int DOT_EVERY = 16;    // a progress dot for the first line of a part and every 16th

// A line on disk ends with CR LF: one byte longer than in the program.
constexpr std::size_t DISK_LINE_LENGTH = codec::LINE_LENGTH + 1;
// The output block holds this many lines: a part of the default 200 lines, its header and its
// trailer go to the file in one write call.
constexpr std::size_t BLOCK_LINES = 512;

// The end lines as they stand on disk: a CR before each newline.
constexpr auto disk_end_lines() {
  std::array<char, parts::END_LINES.size() + std::ranges::count(parts::END_LINES, '\n')> lines{};
  std::size_t at = 0;
  for (char c : parts::END_LINES) {
    if (c == '\n') lines[at++] = '\r';
    lines[at++] = c;
  }
  return lines;
}
constexpr auto DISK_END_LINES = disk_end_lines();
static_assert(DISK_END_LINES.back() == '\n' && DISK_END_LINES[DISK_END_LINES.size() - 2] == '\r');

// The one rule for where a part ends, shared by the count and the writer so that the part_count
// in every header is the number of parts written.
bool starts_new_part(bool open, int lines_in_part, int lines_per_part, std::int64_t line,
                     std::int64_t first_line) {
  return !open || lines_in_part >= lines_per_part ||
         line - first_line >= codec::DATA_SEQUENCE_LIMIT;
}

class PartWriter {
 public:
  PartWriter(const PartSequence& sequence, std::size_t buffer_size, platform::Console& console)
      : header_(sequence.header),
        manifest_lines_(sequence.manifest_lines),
        name_(parts::part_file_name(sequence.base_name, sequence.letter, 0)),
        buffer_size_(buffer_size),
        console_(console),
        block_(std::make_unique<std::uint8_t[]>(BLOCK_SIZE + LINE_SLACK)) {}

  // Writes the data line of `block` (72 bytes) as line number `line`, opening a part first
  // when the current one is full.
  void write_line(const std::uint8_t* block, std::int32_t line) {
    if (starts_new_part(out_.has_value(), lines_in_part_, header_.lines_per_part, line,
                        header_.first_line)) {
      open_part(line);
    }
    std::uint8_t* text = next_line();
    std::memcpy(text + codec::PAYLOAD_COLUMN, block, PAYLOAD_BYTES);
    const auto sequence = static_cast<std::uint16_t>(line - header_.first_line);
    codec::encode_line(codec::LineMode::DATA, text, sequence);
    codec::append_check_chars(text);
    end_line(text);
    if (lines_in_part_ % DOT_EVERY == 0) show_dot();
    ++lines_in_part_;
    trailer_sequence_ = static_cast<std::uint16_t>(sequence + 1);
  }

  // Writes the one part of a sequence that carries no line: header and trailer only.
  void write_empty_part() {
    open_part(0);
    close_part();
  }

  // Ends the open part, if any, with its trailer and the end lines.
  void close_part() {
    if (!out_) return;
    write_manifest_lines();
    std::uint8_t* text = next_line();
    parts::build_trailer_line(name_, header_.creation_stamp, trailer_sequence_, text);
    end_line(text);
    if (used_ + DISK_END_LINES.size() > BLOCK_SIZE) write_block();
    std::memcpy(block_.get() + used_, DISK_END_LINES.data(), DISK_END_LINES.size());
    used_ += DISK_END_LINES.size();
    write_block();
    parts::close_or_abort(console_, *out_);
    out_.reset();
  }

  int parts() const { return parts_; }

 private:
  static constexpr std::size_t BLOCK_SIZE = BLOCK_LINES * DISK_LINE_LENGTH;
  // The last line of the block still has the room of a whole line buffer.
  static constexpr std::size_t LINE_SLACK = codec::LINE_BUFFER_SIZE - DISK_LINE_LENGTH;

  void open_part(std::int32_t line) {
    close_part();
    name_ = parts::next_part_name(name_);
    out_ = platform::OutputFile::create(name_, platform::FileMode::BYTES, buffer_size_);
    if (!out_) parts::abort_on_open_error(console_, name_);
    console_.progress("\nwriting  '" + name_ + "'  ");
    ++parts_;
    lines_in_part_ = 0;
    trailer_sequence_ = 0;
    header_.part_number = static_cast<std::uint16_t>(parts::part_number_of(name_));
    header_.first_line = line;
    std::uint8_t* text = next_line();
    parts::build_header_line(header_, text);
    end_line(text);
    write_manifest_lines();
  }

  void write_manifest_lines() {
    for (const auto& line : manifest_lines_) {
      std::uint8_t* text = next_line();
      std::memcpy(text, line.data(), codec::LINE_LENGTH);
      end_line(text);
    }
  }

  // Room for one line at the end of the block; a full block goes to the file first.
  std::uint8_t* next_line() {
    if (used_ + DISK_LINE_LENGTH > BLOCK_SIZE) write_block();
    return block_.get() + used_;
  }

  // The line built at `text` (80 characters, newline last, terminator after it) gets its CR LF.
  void end_line(std::uint8_t* text) {
    text[codec::NEWLINE_COLUMN] = '\r';
    text[codec::LINE_LENGTH] = '\n';
    used_ += DISK_LINE_LENGTH;
  }

  void write_block() {
    parts::write_or_abort(console_, *out_, block_.get(), used_);
    used_ = 0;
  }

  void show_dot() { console_.progress("."); }

  parts::PartHeader header_;
  std::vector<std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>> manifest_lines_;
  std::string name_;  // the current part file, "NAME.L00" before the first
  std::size_t buffer_size_;
  platform::Console& console_;
  std::optional<platform::OutputFile> out_;
  std::unique_ptr<std::uint8_t[]> block_;  // the lines of the open part not yet written
  std::size_t used_ = 0;
  int parts_ = 0;
  int lines_in_part_ = 0;
  // The sequence value after the part's last data line; 0 while it has none.
  std::uint16_t trailer_sequence_ = 0;
};

[[noreturn]] void data_file_unreadable(platform::Console& console, const std::string& path) {
  console.print_error(
      "\nFile  '%s'  changed or could not be read while it was being encoded. \a \n",
      platform::shown_name(path).c_str());
  end_run(ExitCode::DATA_MODIFIED);
}

}  // namespace

int count_parts(std::span<const LineRange> ranges, int lines_per_part) {
  int parts = 0;
  bool open = false;
  int lines_in_part = 0;
  std::int64_t first_line = 0;
  for (const LineRange& range : ranges) {
    std::int64_t line = range.first;
    while (line <= range.last) {
      if (starts_new_part(open, lines_in_part, lines_per_part, line, first_line)) {
        ++parts;
        open = true;
        lines_in_part = 0;
        first_line = line;
      }
      // All lines up to the next break go into this part at once.
      const std::int64_t room = std::min<std::int64_t>(
          lines_per_part - lines_in_part, first_line + codec::DATA_SEQUENCE_LIMIT - line);
      const std::int64_t take = std::min<std::int64_t>(room, range.last - line + 1);
      lines_in_part += static_cast<int>(take);
      line += take;
    }
  }
  return parts;
}

int write_parts(const PartSequence& sequence, std::span<const LineRange> ranges,
                platform::ByteReader& data, std::size_t buffer_size, platform::Console& console,
                BlockReceiver* receiver, bool followed) {
  PartWriter writer(sequence, buffer_size, console);
  const std::int64_t file_size = sequence.header.file_size;
  const auto blocks = std::make_unique<std::uint8_t[]>(std::size_t{READ_LINES} * PAYLOAD_BYTES);
  std::int64_t position = 0;  // where the data file stands
  for (const LineRange& range : ranges) {
    std::int64_t offset = std::int64_t{range.first} * PAYLOAD_BYTES;
    if (offset != position && !data.seek(offset)) data_file_unreadable(console, data.path());
    std::int32_t line = range.first;
    while (line <= range.last) {
      const int count = static_cast<int>(std::min<std::int64_t>(READ_LINES, range.last - line + 1));
      const std::size_t wanted = std::size_t(count) * PAYLOAD_BYTES;
      std::uint8_t* const into = receiver != nullptr ? receiver->room(count) : blocks.get();
      const std::size_t got = data.read(into, wanted);
      // Only the end of the file may cut a read short; the rest of the last block is filler.
      const std::int64_t expected = std::clamp<std::int64_t>(file_size - offset, 0, wanted);
      if (std::int64_t(got) < expected) data_file_unreadable(console, data.path());
      std::memset(into + got, 0, wanted - got);
      if (receiver != nullptr) receiver->received(line, count);
      for (int i = 0; i < count; ++i, ++line) writer.write_line(into + i * PAYLOAD_BYTES, line);
      offset += static_cast<std::int64_t>(wanted);
    }
    position = offset;
  }
  writer.close_part();
  if (!followed) console.progress("\n");  // the line of the last part ends
  return writer.parts();
}

int write_parts_from(const PartSequence& sequence, std::span<const std::uint8_t> blocks,
                     std::size_t buffer_size, platform::Console& console) {
  PartWriter writer(sequence, buffer_size, console);
  const std::size_t count = blocks.size() / PAYLOAD_BYTES;
  for (std::size_t i = 0; i < count; ++i) {
    writer.write_line(blocks.data() + i * PAYLOAD_BYTES, static_cast<std::int32_t>(i));
  }
  writer.close_part();
  console.progress("\n");
  return writer.parts();
}

void write_empty_part(const PartSequence& sequence, std::size_t buffer_size,
                      platform::Console& console) {
  PartWriter writer(sequence, buffer_size, console);
  writer.write_empty_part();
  console.progress("\n");
}

}  // namespace korvex::encoder
