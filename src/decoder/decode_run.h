// The decode job: rebuilds the data file from the primary source NAME.L01, ... and, when present,
// the secondary source NAME.C01, ...; writes a request file for what stays missing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "parts/exit_code.h"
#include "parts/job_files.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace korvex::decoder {

struct DecodeJob {
  std::string base_name;  // upper case, 8.3 ("REPORT")
  // The file named on the command line when it is a first part under a name that a mail client
  // or browser gave it ("REPORT (1).L01"): that part is read from it where it exists. Empty
  // otherwise.
  std::string saved_part;
  bool correction_named = false;  // NAME.C01 was named: the correction sequence must be there
  // The directory that the command line gave with the part ("../job/friend/"), empty when none:
  // the parts are read from the current directory all the same, and a first part not found here
  // is reported with a word on that directory.
  std::string named_directory;
  bool merge = false;  // write NAME.L00 from both sources
  std::size_t buffer_size = parts::MAX_STREAM_BUFFER;
  std::optional<std::string> table_directory;  // KOE or its default, if either
  // The current directory's names of the run's parts and of the table file, listed at most once
  // (by default every lookup lists the directory itself).
  platform::DirectoryIndex names{"", {}};
};

// Returns SUCCESS when the data file was restored (with merge: no gap remains), FAILED when a
// request file was written and DIGEST_MISMATCH when the recovery files show that the restored
// file is not the one that was sent. Fatal conditions end the run through end_run (exit codes 3,
// 4, 5, 6, 7, 8, 12, 14).
parts::ExitCode decode_run(DecodeJob& job, platform::Console& console);

}  // namespace korvex::decoder
