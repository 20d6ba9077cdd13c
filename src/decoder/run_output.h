// Where the lines of a decoding run go: the restored file written as they come, the restored file
// held for the recovery files (rebuilt, checked against its digest, then named), or the merge
// file of two sources. Each is written under a temporary name until it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "codec/line_format.h"
#include "decoder/console_messages.h"
#include "decoder/gap_list.h"
#include "decoder/part_sequence.h"
#include "decoder/recovery_fill.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "platform/console.h"

namespace korvex::decoder {

// The data file as the first headers give it: its size, and the lines it is cut into.
struct FileShape {
  std::int32_t size = 0;
  std::int64_t last_line = -1;                  // -1 for an empty file
  int last_line_length = codec::PAYLOAD_BYTES;  // bytes of the last line

  static FileShape of_size(std::int32_t size);
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;

  // Takes line `line`, the one the run wanted next; false when the output cannot hold it, so
  // that it stays missing and is asked for again.
  virtual bool take(std::int64_t line, const std::uint8_t* payload) = 0;
  // A gap was recorded: the lines from here on cannot make the output complete by themselves.
  virtual void gap_recorded() {}
  // When the output holds the lines for the recovery files: reads them, rebuilds what they can
  // and removes the rebuilt lines from `gaps`. None when none was read.
  virtual std::optional<RecoveryReport> fill_from_recovery(SourceContext context,
                                                           const PartVersion& version,
                                                           GapList& gaps);
  // No further line comes; `next_line` is the number after the last one taken.
  virtual void end_of_lines(std::int64_t next_line);
  // Lines are missing: the output goes, and a file of its name that was there stays as it was.
  virtual void abandon() = 0;
  // No line is missing: the output takes its name (and the data file its date). SUCCESS, or
  // DIGEST_MISMATCH when the recovery files show that the file is not the one that was sent.
  virtual parts::ExitCode install(std::optional<RecoveryReport>& recovery) = 0;
  // Whether the output is the restored data file.
  virtual bool restores_data_file() const { return true; }
};

// What every output is made with.
struct OutputSetting {
  platform::Console& console;
  ConsoleMessages& messages;
  std::string name;          // the file it becomes
  FileShape shape;           // of the data file
  std::uint32_t file_stamp;  // the data file's DOS date and time
  std::size_t buffer_size;
};

// The restored data file, written as its lines come until the first gap.
std::unique_ptr<RunOutput> create_restored_file(const OutputSetting& setting);

// The restored data file with recovery files beside the parts: its lines are held in memory
// (lost ones zero) until the recovery files have filled what they can; then it is written under
// its temporary name while its digest is computed, and named only once verified.
std::unique_ptr<RunOutput> create_held_file(const OutputSetting& setting,
                                            const std::string& base_name);

// The merge file NAME.L00: one part of the data file's lines from both sources, numbered from
// the merge base, with the merged header line first. Its sequence values number at most
// MERGE_LINE_LIMIT lines.
inline constexpr std::int64_t MERGE_LINE_LIMIT = codec::DATA_SEQUENCE_LIMIT;
struct MergeSetting {
  const std::uint8_t* header_line;  // the merged header, a complete line
  std::int64_t base;                // the first line of the merged part
  // The sources, whose headers the trailer and whose parts the message name at the end.
  const PartSequence* primary;
  const PartSequence* secondary;  // none in a run of one source
  std::string secondary_name;     // the secondary's first part, named then
};
std::unique_ptr<RunOutput> create_merge_file(const OutputSetting& setting,
                                             const MergeSetting& merge);

}  // namespace korvex::decoder
