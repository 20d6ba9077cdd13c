// The correction job: answers a request file NAME.ERR with correction files NAME.C01, ...
// that carry exactly the requested lines of the unchanged data file.
#pragma once

#include <cstddef>
#include <string>

#include "parts/exit_code.h"
#include "parts/job_files.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvex::encoder {

struct CorrectionJob {
  std::string request_name;      // "REPORT.ERR" as displayed
  platform::LineReader request;  // opened by the driver in the current directory
  std::string data_directory;    // the command line's directory ("" or ending in "/")
  std::size_t buffer_size = parts::MAX_STREAM_BUFFER;
};

// Writes the correction files; returns SUCCESS. The data file is the one that the request names,
// or else the one file of the data directory that travels under that name in its 8.3 form; its
// date must be the request's, or exactly one hour off (the clocks changed since). Fatal
// conditions end the run through end_run (exit codes 3, 4, 5, 10, 11, 14, 15).
parts::ExitCode answer_request(CorrectionJob& job, platform::Console& console);

}  // namespace korvex::encoder
