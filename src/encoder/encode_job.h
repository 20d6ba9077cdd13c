// The encode job: any data file becomes the part files NAME.L01, NAME.L02, ... in the current
// directory, and with "-r" the recovery files NAME.R01, ... beside them. The driver fills the job
// record and calls encode_file.
#pragma once

#include <cstddef>
#include <string>

#include "parts/exit_code.h"
#include "parts/job_files.h"
#include "platform/console.h"

namespace korvex::encoder {

struct EncodeJob {
  std::string full_path;  // the data file as named on the command line, with its path
  std::string data_name;  // its 8.3 upper-case name and extension, for the headers ("REPORT.TXT")
  std::string base_name;  // its 8.3 upper-case base name, for the part files ("REPORT")
  int lines_per_part = 200;
  int recovery_percent = 0;  // "-r": recovery lines for this percent of the data lines; 0: none
  std::size_t buffer_size = parts::MAX_STREAM_BUFFER;
};

// Encodes the file; returns SUCCESS. Fatal conditions end the run through end_run (exit codes 1,
// 2, 3, 4, 5, 11, 14). A recovery percent outside 1..50 (other than 0) is refused with exit code 1
// before anything is written; a file without data lines gets no recovery files.
parts::ExitCode encode_file(const EncodeJob& job, platform::Console& console);

}  // namespace korvex::encoder
