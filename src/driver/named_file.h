// What a file named for encoding turns out to be: a file of the line format (a part, correction,
// recovery, merge or request file, under its own name or one that a mail client gave it) is never
// encoded; it names the transfer it belongs to, and the run does that transfer's next step.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvex::driver {

// The job a file of the line format asks for.
enum class NamedStep {
  DECODE,             // a part of an encoded sequence or a recovery file: decode the transfer
  DECODE_CORRECTED,   // a correction part: decode with the correction files (NAME.C01)
  DECODE_MERGE_FILE,  // a merge file NAME.L00: decode it as the first part
  ANSWER_REQUEST,     // a request file: answer it with correction files
};

struct NamedTransfer {
  NamedStep step = NamedStep::DECODE;
  std::string data_file;  // as its header names it ("HOLIDAY_.JPG")
  std::string base_name;  // of the transfer's files: the data file's without extension
  int part_number = 0;
  char letter = 0;  // of the file's own name ('L', 'C', 'R'; 0 for a request or merge file)
};

// The transfer whose file lies at `path`, when its first lines hold a header of the line format
// (its mail path undone); none for any other file, which is encoded.
std::optional<NamedTransfer> transfer_of_file(const std::string& path, std::size_t buffer_size);

}  // namespace korvex::driver
