// What the pieces of a decoding run report as they find parts and read lines: one small interface,
// which the console messages, the statistics panel, a quiet run and the tests implement.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mailpath/mail_path.h"
#include "repair/counters.h"
#include "repair/table_file.h"

namespace korvex::decoder {

// The sources of a run: the primary (NAME.L01, ...) and the secondary (NAME.C01, ...), which the
// panel shows, and the recovery files (NAME.R01, ...), read after them, which it does not.
enum class SourceId : std::uint8_t { PRIMARY, SECONDARY, RECOVERY };
inline constexpr int SOURCE_IDS = 3;

constexpr int index_of(SourceId source) { return static_cast<int>(source); }

// Why the recovery files of a transfer were not used to rebuild its lost lines.
enum class ManifestFault : std::uint8_t {
  DIFFERENT,   // two of them carry different code parameters
  UNREADABLE,  // none carries a parameters line that could be read
};

// Every call comes from the run's one thread, in the order of what happened. Each has a default
// that ignores it, so that a listener implements what it shows. The repairs report their counters
// and the missing-byte search through the repair::RepairObserver part, since they know nothing of
// the decoder. Some events are said (the console messages), the others shown (the panel).
class DecodeEvents : public repair::RepairObserver {
 public:
  // Finding parts. `part` is a part's own name ("REPORT.L02").
  // The source reads `part` from now on (shown).
  virtual void part_opened(SourceId /*source*/, std::string_view /*part*/) {}
  // The part is read from the file `file` (its name in the directory), not one of its own name.
  virtual void part_read_from(SourceId /*source*/, std::string_view /*part*/,
                              std::string_view /*file*/) {}
  // What the mail path of the part's file did, undone as the file was opened (nothing, mostly).
  virtual void mail_path_found(SourceId /*source*/, std::string_view /*part*/,
                               const mailpath::MailPath& /*path*/) {}
  // No header line was found in the part's file; `fault` is what its lines tell of the cause.
  virtual void header_not_found(std::string_view /*part*/, mailpath::PathFault /*fault*/) {}
  // The header of the first part `part` was lost, or (`missing`) the part is: it was rebuilt
  // from the header of the file `file` (its name in the directory), and the run goes on.
  virtual void header_rebuilt(std::string_view /*part*/, bool /*missing*/,
                              std::string_view /*file*/) {}
  // The file of `part` holds a recovery file where a part was looked for, or a part where a
  // recovery file was, whose own name is `own_name`: it is not read as the one looked for (the
  // other may find it under its name, the two swapped).
  virtual void wrong_kind(std::string_view /*part*/, std::string_view /*own_name*/) {}
  // The part's file holds the part of another version of `data_file`: it is passed over.
  virtual void other_version(std::string_view /*part*/, std::string_view /*data_file*/) {}
  // The part's own name is a device, a FIFO or a socket: it is not read.
  virtual void not_regular_file(std::string_view /*part*/) {}
  // The file of `part` goes on with the lines of another part whose header was lost (see
  // LineSource::boundary_lost): `part` ends there, and those lines are not read.
  virtual void part_boundary_lost(SourceId /*source*/, std::string_view /*part*/) {}

  // Reading lines: shown, but for the last two.
  // The data file ends with line `last_line` (-1 for an empty file), as the first headers say.
  virtual void last_line_known(std::int64_t /*last_line*/) {}
  // The run took line `line` from `source`.
  virtual void line_taken(SourceId /*source*/, std::int64_t /*line*/) {}
  // The run's gap list holds `count` gaps now.
  virtual void gap_count_changed(std::uint16_t /*count*/) {}
  // The recovery files of `data_file` were read but cannot rebuild anything.
  virtual void recovery_unusable(std::string_view /*data_file*/, ManifestFault /*fault*/) {}
  // The recovery files of `data_file` carry different digests, the first of each in `files`:
  // none of them rebuilds a line.
  virtual void recovery_digests_differ(std::string_view /*data_file*/,
                                       std::span<const std::string> /*files*/) {}
  // In `stripes` stripes the recovery lines disagree with the lines received: the lines lost
  // there are not rebuilt but asked for.
  virtual void recovery_lines_disagree(std::string_view /*data_file*/, std::int64_t /*stripes*/) {}
  // The table file cannot be used: bit errors are not corrected for the rest of the run.
  virtual void table_file_unusable(repair::TableFault /*fault*/) {}

  // repair::RepairObserver.
  void counter_changed(repair::Counter /*counter*/, std::uint16_t /*value*/) override {}
  void missing_byte_search(bool /*started*/) override {}
};

}  // namespace korvex::decoder
