// The source reader: follows one sequence of part files line by line and delivers its lines in
// line order, with damaged lines repaired or counted, repetitions dropped and jumps held back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decoder/statistics_panel.h"
#include "mailpath/mail_path.h"
#include "mailpath/path_undoer.h"
#include "parts/header_line.h"
#include "parts/job_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "recovery/manifest.h"
#include "repair/bit_error.h"

namespace korvex::decoder {

// The sources a run reads: the primary and the secondary, which the panel shows, and the recovery
// files NAME.R01, ..., read after them when gaps remain.
inline constexpr int RECOVERY_SOURCE = SOURCE_COUNT;
inline constexpr int READER_SOURCES = SOURCE_COUNT + 1;

// A raw line is read with a limit of 154 characters; a slot holds it and its terminator.
inline constexpr int READ_LIMIT = 154;
inline constexpr int LINE_SLOT_SIZE = READ_LIMIT + 1;

using LineBuffer = std::array<std::uint8_t, LINE_SLOT_SIZE>;

// A line delivered by a source: once decoded, columns 4-75 hold its 72 payload bytes.
struct LineSlot {
  LineBuffer buffer{};
  std::int64_t line_number = -1;
};

// What every part of one source says of the data file and of the size of its parts: the parts of
// one version of one file, encoded at one lines per part. The creation stamp is no part of it: a
// second encoding of the unchanged file carries the same lines and may fill a part that was lost.
struct PartVersion {
  std::string file_name;
  std::uint32_t file_stamp = 0;
  std::int32_t file_size = 0;
  // A correction source takes it from the first correction part it reads: its parts are as long
  // as the request asked, not as the encoded parts.
  std::optional<std::uint16_t> lines_per_part;
};

// The manifest lines that the recovery files of a run carried, each taken only when its text is
// one that an encode of the data file writes.
struct ReceivedManifest {
  // Recovery files of encodings of several files of one name, date and size carry as many
  // digests; a run keeps this many at most.
  static constexpr std::size_t MAX_DIGESTS = 16;

  std::int64_t file_size = 0;  // the data file's, which the parameters must fit
  std::optional<recovery::CodeParameters> parameters;
  bool parameters_differ = false;             // two files carried different parameters
  std::vector<recovery::FileDigest> digests;  // every different one received

  bool complete() const { return parameters && !digests.empty(); }
};

// The reader state of one source (index 0 the primary, 1 the secondary). Line numbers are held
// in 64 bits: they are sums of a header's first_line and a sequence value, and headers come
// from the channel.
struct SourceState {
  std::optional<platform::LineReader> stream;  // none once the source is exhausted
  std::string name;                            // part file being read, upper case ("R.L02")
  std::array<LineSlot, 2> slots;
  int current = 0;           // the current slot
  bool active = false;       // the source still has a stream
  bool in_sequence = false;  // the newest line followed its predecessor
  bool read_ahead = false;   // the line after the current slot's is in the other slot
  bool hold_slot = false;    // the next read reuses the current slot
  // Fields of the header taken last for this source. file_size and lines_per_part are shared
  // by all sources: see SharedHeaderFields.
  parts::PartHeader header;
  bool header_taken = false;  // a part of the source has been taken: `header` is its header
  // What the source's parts must agree with; set by the run once the first headers are read.
  PartVersion version;
  // What the mail path did to the file being read, undone as it was opened, and what the last
  // message about it said (none before the first part).
  mailpath::MailPath mail_path;
  mailpath::PathFault path_fault = mailpath::PathFault::NONE;
  std::optional<mailpath::MailPath> path_said;
  // The form of the last other name that a part was said to be read from ("REPORT.L##.TXT").
  std::string name_form_said;
  // Where the manifest lines of a recovery source go; none in a source of data lines.
  ReceivedManifest* manifest = nullptr;

  LineSlot& current_slot() { return slots[current]; }
  const LineSlot& current_slot() const { return slots[current]; }
};

// The header fields that every header taken overwrites, whichever source it belongs to.
struct SharedHeaderFields {
  std::int32_t file_size = 0;
  std::uint16_t lines_per_part = 0;
};

// What the readers of a run share: the console, the repairs' context with the counters, the
// panel that shows part names, the stream buffer size, the shared header fields and the one
// probe buffer that takes the lines read while a source is out of sequence.
struct ReaderRun {
  platform::Console& console;
  repair::RepairContext& repairs;
  platform::DirectoryIndex& names;   // where the parts are looked up
  StatisticsPanel* panel = nullptr;  // none in a run without panel
  std::size_t buffer_size = parts::MAX_STREAM_BUFFER;
  SharedHeaderFields shared;
  LineBuffer probe{};
  // The undoing of mail paths, with the character sets it has built.
  mailpath::PathUndoer paths{};
  // The files whose names begin with the base name but are no part's name, with the first
  // header each holds: listed, and each looked at, once per run when a missing part is first
  // looked for by its header (a crowded directory costs one pass, not one per missing part).
  std::optional<std::vector<std::pair<std::string, parts::PartHeader>>> headed_files{};
  // Where a part of a source stands in the file of an earlier one, found after that one's trailer
  // while the parts between were still to be read: by source, by part number, the file and the
  // offset of its header line (in the file as its mail path is undone).
  std::array<std::map<int, std::pair<std::string, std::int64_t>>, READER_SOURCES> parts_ahead{};
};

// The repair of the header search: a candidate line that lost, gained or had altered one
// character is repaired as a data line is (an intact 80-character line stays as it is).
class HeaderRepair final : public parts::LineRepair {
 public:
  explicit HeaderRepair(repair::RepairContext& repairs);
  int repair(std::uint8_t* line, int length) override;
  // The held repairs count into a counters record of their own, unobserved, which count_held()
  // adds to the run's.
  int repair_held(std::uint8_t* line, int length) override;
  void count_held() override;

 private:
  repair::RepairContext& repairs_;
  repair::Counters held_counters_;
  repair::RepairContext held_;
};

// The initial state of a source on its first part file: active, both slot numbers -1, slot 0
// current, hold_slot set, read_ahead and in_sequence clear. Without a stream, `name` is that of
// the part before the first one to look for ("REPORT.R00"), and open_next_part opens it.
void start_source(SourceState& source, std::optional<platform::LineReader> stream,
                  std::string name);

// Searches the source's stream for the header of its part file and parses it into `header`,
// which is first set to the fields in force (the source's own and the shared ones), so that
// fields that do not parse keep them. Nothing of the run changes. Returns false when none was
// found (the message has been printed).
bool find_part_header(ReaderRun& run, SourceState& source, parts::PartHeader& header);

// True when `header` is that of a part of `version`: same data file name, date and size and,
// once the version has them, the same lines per part.
bool belongs_to(const PartVersion& version, const parts::PartHeader& header);

// Takes `header` as the header of the part the source reads: its fields become the source's,
// file_size and lines_per_part the shared ones, a version without lines per part takes them,
// and part_number 1 puts the source in sequence.
void take_header(ReaderRun& run, SourceState& source, const parts::PartHeader& header);

// Says on standard error that the source's part file belongs to another version of the data
// file of the source's version; the part is not read.
void report_other_version(ReaderRun& run, const SourceState& source);

// Undoes what a mail path did to the file that the source has just opened (before anything is
// read from it) and says what was undone, unless the message for the part before said the same.
// A file read from under another name than its part's is named first.
void open_mail_path(ReaderRun& run, SourceState& source);

// After a failed header search: what the file's lines tell of the cause, and what to do, on
// standard error; nothing when they tell nothing.
void report_path_fault(ReaderRun& run, const SourceState& source);

// The line number the source can deliver next, at least `wanted`, or -1 when the source is
// exhausted. Unless -1, the current slot holds the decoded line of that number. `wanted` never
// decreases from call to call; it may skip numbers.
std::int64_t read_source_line(ReaderRun& run, SourceState& source, int index, std::int64_t wanted);

// Closes the current part file and opens the next one of the sequence that exists and does not
// belong to another version (that one is reported and passed over): its mail path is undone, its
// header searched and taken, its name shown in the panel. A part is looked up under its name,
// then under the names mail clients save it under, then by the headers of the other files whose
// names begin with the base name; the next of these is tried while the one found holds the part
// of another version. Clears `active` when none opens; the name is then the last one tried.
// Returns true when a part file opened.
bool open_next_part(ReaderRun& run, SourceState& source, int index);

// Where the first part `name` ("REPORT.L01") of a sequence lies: under its own name (any entry,
// as the driver opens it), under a name that mail clients give it, or, with `by_header`, in the
// first file in byte order whose name begins with the base name and whose first header, as read,
// is that of part 1 of the sequence's kind. None when it is nowhere.
std::optional<std::string> find_first_part(platform::DirectoryIndex& names, const std::string& name,
                                           std::size_t buffer_size, bool by_header);

// After the trailer of a part: when the rest of its file holds the header of the part right after
// it (of the same version), that part is read from there on; it is named and shown as if opened.
// Where the header of a later part stands on the way is kept (parts_ahead), so that the part is
// read from there in its turn. False when the file holds no header of the next part.
bool continue_in_file(ReaderRun& run, SourceState& source, int index);

}  // namespace korvex::decoder
