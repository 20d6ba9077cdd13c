// Runs the encode job in-process on DATA.BIN in the current directory, as the command driver
// would call it, and keeps what it printed.
#pragma once

#include <string>

#include "encoder/encode_job.h"
#include "parts/exit_code.h"
#include "support/captured_console.h"

namespace korvex::encoder {

struct EncodeOutcome {
  int code = 0;  // the job's result, or the exit code of the fatal end
  std::string out;
  std::string err;
};

// Encodes `path` as DATA.BIN into DATA.L01, ... (and with `percent` DATA.R01, ...), the overwrite
// questions answered by `keys`.
inline EncodeOutcome encode_data(const std::string& path, int lines_per_part, int percent = 0,
                                 const std::string& keys = "") {
  support::CapturedConsole console(keys);
  EncodeJob job;
  job.full_path = path;
  job.data_name = "DATA.BIN";
  job.base_name = "DATA";
  job.lines_per_part = lines_per_part;
  job.recovery_percent = percent;
  EncodeOutcome outcome;
  try {
    outcome.code = static_cast<int>(encode_file(job, console.console()));
  } catch (const parts::FatalExit& e) {
    outcome.code = static_cast<int>(e.code);
  }
  outcome.out = console.out();
  outcome.err = console.err();
  return outcome;
}

}  // namespace korvex::encoder
