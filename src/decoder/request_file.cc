// Writing the request file: a header, one request line per five gaps, two closing lines and the
// end lines. Every line but the end lines is a checked text line, as in a part file.
#include "decoder/request_file.h"

#include <cstdio>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "parts/header_line.h"
#include "parts/job_files.h"
#include "parts/request_layout.h"
#include "platform/dos_time.h"
#include "platform/files.h"

namespace korvex::decoder {

namespace {

using codec::PAYLOAD_BYTES;
using codec::PAYLOAD_COLUMN;
using parts::RANGE_TEXT_WIDTH;
using parts::RANGES_PER_LINE;

static_assert(RANGES_PER_LINE * RANGE_TEXT_WIDTH + 2 == PAYLOAD_BYTES);
static_assert(parts::REQUEST_MARK_COLUMN == RANGES_PER_LINE * RANGE_TEXT_WIDTH);

using LineBuffer = std::uint8_t[codec::LINE_BUFFER_SIZE];

// Lines per part for the correction parts, when the header parsed last gave none that the
// correction job takes (1 to 8192; a damaged header can give up to 65535, whose five digits
// would push the tag "ERQ" off the header line and make the request unusable).
constexpr std::uint16_t FALLBACK_LINES_PER_PART = 200;

std::uint16_t usable_lines_per_part(std::uint16_t parsed) {
  return parsed >= 1 && parsed <= parts::MAX_LINES_PER_PART ? parsed : FALLBACK_LINES_PER_PART;
}

// Writes one text line of the request file.
void write_text_line(platform::Console& console, platform::OutputFile& file, LineBuffer& line,
                     const char* text, int length, std::uint16_t sequence) {
  parts::build_text_line(text, length, sequence, line);
  parts::write_line_or_abort(console, file, line, codec::LINE_LENGTH);
}

}  // namespace

Gap widen_gap(Gap gap, bool last_gap, std::int64_t last_line) {
  if (gap.first != gap.last) return gap;
  // The line after is asked for, unless the gap is the file's last line (the list's last gap,
  // or its repetition in a run that decoded nothing): then the line before, when there is one.
  const bool at_end = gap.last >= last_line;
  if (!(last_gap && gap.first == last_line) && !at_end) {
    ++gap.last;
  } else if (gap.first > 0) {
    --gap.first;
  }
  return gap;
}

void write_request_file(const RequestFile& request, std::span<const Gap> gaps,
                        platform::Console& console) {
  parts::confirm_overwrite(console, request.request_name);
  std::optional<platform::OutputFile> file = platform::OutputFile::create(
      request.request_name, platform::FileMode::TEXT, request.buffer_size);
  if (!file) parts::abort_on_open_error(console, request.request_name);
  // The header carries the moment the request file came into being, as the file system has it.
  const std::optional<std::time_t> now = file->modification_time();
  const std::uint32_t created = now ? platform::dos_stamp_from_time(*now) : 0;

  const int count = static_cast<int>(gaps.size());
  LineBuffer line{};
  parts::PartHeader header;
  header.file_name = request.data_name;
  header.file_stamp = request.file_stamp;
  header.file_size = request.file_size;
  header.part_number = 1;
  header.part_count = 1;
  header.lines_per_part = usable_lines_per_part(request.lines_per_part);
  header.set_range_count(count);
  header.creation_stamp = created;
  header.tag = parts::REQUEST_TAG;
  parts::build_header_line(header, line);
  parts::write_or_abort(console, *file, line, codec::LINE_LENGTH);

  const int request_lines = (count + RANGES_PER_LINE - 1) / RANGES_PER_LINE;
  for (int j = 0; j < request_lines; ++j) {
    char text[160];  // room for five ranges of two 8-digit numbers and the mark
    int length = 0;
    for (int i = 0; i < RANGES_PER_LINE; ++i) {
      const int k = RANGES_PER_LINE * j + i;
      Gap range;
      if (k < count) range = widen_gap(gaps[k], k == count - 1, request.last_line);
      length += std::snprintf(text + length, sizeof text - length, "%07lX%07lX",
                              static_cast<unsigned long>(static_cast<std::uint32_t>(range.first)),
                              static_cast<unsigned long>(static_cast<std::uint32_t>(range.last)));
    }
    length +=
        std::snprintf(text + length, sizeof text - length, "%.*s",
                      static_cast<int>(parts::REQUEST_MARK.size()), parts::REQUEST_MARK.data());
    write_text_line(console, *file, line, text, length, static_cast<std::uint16_t>(j));
  }

  char text[128];
  int length = std::snprintf(text, sizeof text,
                             " KORVEX -> Please reencode the parts of %-12s indicated above & -",
                             request.data_name.c_str());
  write_text_line(console, *file, line, text, length,
                  static_cast<std::uint16_t>(parts::first_closing_sequence(request_lines)));
  length = std::snprintf(
      text, sizeof text, " KORVEX -- %-12s %08lX -- forward to originator of ERR-file. -",
      request.data_name.c_str(), static_cast<unsigned long>(request.creation_stamp));
  write_text_line(console, *file, line, text, length,
                  static_cast<std::uint16_t>(parts::second_closing_sequence(request_lines)));
  parts::write_or_abort(console, *file, parts::END_LINES.data(), parts::END_LINES.size());
  parts::close_or_abort(console, *file);
}

}  // namespace korvex::decoder
