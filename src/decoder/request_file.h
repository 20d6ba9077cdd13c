// The retransmission request file NAME.ERR: the gaps of a decoding run, in the line format, for
// the originator, whose correction job answers it with the lines asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "decoder/gap_list.h"
#include "parts/job_files.h"
#include "platform/console.h"

namespace korvex::decoder {

// What the request file says besides its gaps; taken from the decoding run.
struct RequestFile {
  std::string request_name;          // "REPORT.ERR", in the current directory
  std::string data_name;             // file_name of the primary source's header
  std::uint32_t file_stamp = 0;      // the primary source's file_stamp
  std::uint32_t creation_stamp = 0;  // the primary source's creation_stamp (closing line)
  std::int32_t file_size = 0;        // of the headers read
  std::uint16_t lines_per_part = 0;  // of the header parsed last
  std::int64_t last_line = 0;        // the data file's last line number
  std::size_t buffer_size = parts::MAX_STREAM_BUFFER;
};

// The range requested for gap `gap`, so that each range covers two lines, which a correction
// sequence needs to be taken as a new line sequence. A one-line gap takes the line after it,
// or the line before it when it is the file's last line (the list's last gap, or that gap
// repeated). The one line of a one-line file stays (0, 0): there is no line to pair it with.
Gap widen_gap(Gap gap, bool last_gap, std::int64_t last_line);

// Writes the request file for `gaps` (at least one): asks before overwriting it (exit 4), ends
// the run with exit code 12 when it cannot be created and 14 when a write fails.
void write_request_file(const RequestFile& request, std::span<const Gap> gaps,
                        platform::Console& console);

}  // namespace korvex::decoder
