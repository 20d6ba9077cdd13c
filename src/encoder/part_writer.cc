// The part-writing loop: reads the wanted blocks of the data file in large pieces, turns each
// block into a data line in one fixed buffer and writes the parts with header and trailer.
#include "encoder/part_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "driver/exit_code.h"
#include "driver/file_ops.h"
#include "repair/line_check.h"

namespace korvex::encoder {

namespace {

using codec::PAYLOAD_BYTES;

constexpr int READ_LINES = 512;  // blocks fetched from the data file per read
constexpr int DOT_EVERY = 16;    // a progress dot for the first line of a part and every 16th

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
        name_(sequence.base_name + "." + sequence.letter + "00"),
        buffer_size_(buffer_size),
        console_(console) {}

  // Writes the data line of `block` (72 bytes) as line number `line`, opening a part first
  // when the current one is full.
  void write_line(const std::uint8_t* block, std::int32_t line) {
    if (starts_new_part(out_.has_value(), lines_in_part_, header_.lines_per_part, line,
                        header_.first_line)) {
      open_part(line);
    }
    std::memcpy(line_ + codec::PAYLOAD_COLUMN, block, PAYLOAD_BYTES);
    codec::encode_line(codec::LineMode::DATA, line_,
                       static_cast<std::uint16_t>(line - header_.first_line));
    repair::append_check_chars(line_);
    driver::write_line_or_abort(console_, *out_, line_, codec::LINE_LENGTH);
    if (lines_in_part_ % DOT_EVERY == 0) show_dot();
    ++lines_in_part_;
    last_sequence_ = static_cast<std::uint16_t>(line - header_.first_line);
  }

  // Ends the open part, if any, with its trailer and the end lines.
  void close_part() {
    if (!out_) return;
    build_trailer_line(name_, header_.creation_stamp,
                       static_cast<std::uint16_t>(last_sequence_ + 1), line_);
    driver::write_line_or_abort(console_, *out_, line_, codec::LINE_LENGTH);
    driver::write_or_abort(console_, *out_, END_LINES.data(), END_LINES.size());
    driver::close_or_abort(console_, *out_);
    out_.reset();
  }

  int parts() const { return parts_; }

 private:
  void open_part(std::int32_t line) {
    close_part();
    name_ = driver::next_part_name(name_);
    out_ = platform::OutputFile::create(name_, platform::FileMode::TEXT, buffer_size_);
    if (!out_) {
      console_.print_error("File  '%s'  cannot be opened. \a \n", name_.c_str());
      end_run(ExitCode::CANNOT_OPEN);
    }
    console_.print("\nwriting  '%s'  ", name_.c_str());
    ++parts_;
    lines_in_part_ = 0;
    header_.part_number = static_cast<std::uint16_t>(driver::part_number_of(name_));
    header_.first_line = line;
    build_header_line(header_, line_);
    driver::write_line_or_abort(console_, *out_, line_, codec::LINE_LENGTH);
  }

  void show_dot() {
    console_.put(".");
    // On a screen the dots show the progress as it happens; in a pipe they wait for the buffer.
    if (console_.is_terminal()) console_.flush();
  }

  PartHeader header_;
  std::string name_;  // the current part file, "NAME.L00" before the first
  std::size_t buffer_size_;
  platform::Console& console_;
  std::optional<platform::OutputFile> out_;
  int parts_ = 0;
  int lines_in_part_ = 0;
  std::uint16_t last_sequence_ = 0;
  std::uint8_t line_[codec::LINE_BUFFER_SIZE] = {};
};

[[noreturn]] void data_file_unreadable(platform::Console& console, const std::string& path) {
  console.print_error(
      "\nFile  '%s'  changed or could not be read while it was being encoded. \a \n", path.c_str());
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
                platform::ByteReader& data, std::size_t buffer_size, platform::Console& console) {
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
      const std::size_t got = data.read(blocks.get(), wanted);
      // Only the end of the file may cut a read short; the rest of the last block is filler.
      const std::int64_t expected = std::clamp<std::int64_t>(file_size - offset, 0, wanted);
      if (std::int64_t(got) < expected) data_file_unreadable(console, data.path());
      std::memset(blocks.get() + got, 0, wanted - got);
      for (int i = 0; i < count; ++i, ++line)
        writer.write_line(blocks.get() + i * PAYLOAD_BYTES, line);
      offset += static_cast<std::int64_t>(wanted);
    }
    position = offset;
  }
  writer.close_part();
  return writer.parts();
}

}  // namespace korvex::encoder
