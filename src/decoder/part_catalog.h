// The part catalog of a run: where each part of its sequences lies, in a file of the part's own
// name, under a name a mail client gave it, in a file found by its header or further on in the
// file of an earlier part, and which files hold parts of another version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decoder/decode_events.h"
#include "mailpath/mail_path.h"
#include "mailpath/path_undoer.h"
#include "parts/header_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "repair/bit_error.h"

namespace korvex::decoder {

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

// True when `header` is that of a part of `version`: same data file name, date and size and,
// once the version has them, the same lines per part.
bool belongs_to(const PartVersion& version, const parts::PartHeader& header);

// A part as the catalog found it: its file open at the line after its header (or, when the file
// held none, where the header search left it), its mail path undone.
struct FoundPart {
  platform::LineReader stream;
  // Parsed over the fields in force; none when the file holds no header.
  std::optional<parts::PartHeader> header;
};

// One part that a source looks for.
struct PartRequest {
  SourceId source;
  std::string name;                   // the part's own name ("REPORT.L02")
  const PartVersion& version;         // the version it must be of
  const parts::PartHeader& in_force;  // what the header fields that do not parse keep
  // What the mail path of the file the source opened last did: tried first on the next one, and
  // set to what each file opened for the source shows.
  mailpath::MailPath& last_path;
  bool placeable_without_header = false;  // its lines can be placed by its number alone
  bool by_header = false;  // a header of the source was taken: files can be matched by theirs
};

enum class PartSearch : std::uint8_t {
  FOUND,          // the part of the version was found
  OTHER_VERSION,  // only files of the part of another version
  NONE,           // no file of the part, or none whose lines can be placed
};

// Made once per run over the listing of the directory the parts lie in. A file's header is read
// when a part is first looked for in it; what a look at a file found is kept, so that no file is
// searched twice for one part and the files found by their headers are looked at once per run.
// Reports what it finds through the run's events; prints nothing.
class PartCatalog {
 public:
  PartCatalog(platform::DirectoryIndex& names, std::size_t buffer_size,
              repair::RepairContext& repairs, DecodeEvents& events);

  // The file of the first part `name` ("REPORT.L01") of a sequence: under its own name (any
  // entry of that name), under a name that mail clients give it, or, with `by_header`, the first
  // file in byte order whose name begins with the base name and whose first header, as read, is
  // that of part 1 of the sequence's kind. None when it is nowhere.
  std::optional<std::string> first_part_file(const std::string& name, bool by_header);

  // The first part of a source, whose file was opened as `stream`: its mail path undone (into
  // `last_path`) and its header searched, parsed over `in_force`; when it has none (reported),
  // the stream stands where the search left it. None, reported, when the file is of the other
  // kind (a recovery file under a part's name, or a part under a recovery file's): its lines are
  // not to be read.
  std::optional<FoundPart> read_first_part(SourceId source, const std::string& name,
                                           platform::LineReader stream,
                                           const parts::PartHeader& in_force,
                                           mailpath::MailPath& last_path);

  // The header of the first part `name` ("REPORT.L01") of an encoded sequence, rebuilt where that
  // part's own was lost or the part is missing: from the first readable header among its later
  // parts (under their own names or those mail clients give them), else among its recovery files
  // (reported; `missing` says the part is). None when no such header is found.
  std::optional<parts::PartHeader> rebuild_first_header(const std::string& name, bool missing);
  // The file and first header that rebuild_first_header takes its fields from, without a word.
  std::optional<std::pair<std::string, parts::PartHeader>> other_files_header(
      const std::string& name);

  // How many files that were looked for as parts or recovery files lay there but could not be
  // opened (no descriptor or memory left, no permission): what they hold is not known.
  int unopened_files() const { return unopened_files_; }

  // Whether a first part's file turned out to hold a recovery file.
  bool recovery_file_under_part_name() const { return recovery_file_under_part_name_; }
  // Whether a file whose name begins with `base` but is no part's name holds, by its first
  // header, a recovery file of `version` (saved as "holiday_r01.txt").
  bool recovery_file_by_header(const std::string& base, const PartVersion& version);

  // The file under the name of the other kind of file of `name`'s number (REPORT.R02 for
  // REPORT.L02 and back), when its first header is of `name`'s kind: a part and a recovery file
  // saved under each other's names. Read without counting; none otherwise.
  std::optional<std::string> swapped_file(const std::string& name);

  // Finds the part of `request` and opens it, its mail path undone and its header searched and
  // checked against the version: where an earlier part's file showed it, else under its own
  // name, else (and where the file found held the part of another version) under each name that
  // mail clients give it, under the name of the other kind (swapped_file) and in the file found
  // by its header, until one holds the part of the version. A file under the part's own name that
  // cannot be opened loses the part; a device or FIFO could be read forever and is reported.
  PartSearch find_part(const PartRequest& request, std::optional<FoundPart>& found);

  // After the trailer of the part the source read last (`read_last` its header, `current` the
  // request it was found by) in `stream`: searches the rest of the file for the header of the
  // part after it, of the same kind and version, and returns it, the stream then standing at the
  // line after it. The headers of later parts met on the way are kept, so that those parts are
  // read from there in their turn. "After" counts from the higher of the header's part number and
  // the number of the part the file was found for, so that a source never goes back.
  std::optional<parts::PartHeader> next_in_file(const PartRequest& current,
                                                const parts::PartHeader& read_last,
                                                platform::LineReader& stream);

 private:
  using Place = std::pair<std::string, std::int64_t>;  // a file and the offset of a header line
  using HeadedFiles = std::vector<std::pair<std::string, parts::PartHeader>>;

  std::optional<PartSearch> take_ahead(const PartRequest& request, int number,
                                       std::optional<FoundPart>& found);
  PartSearch take(const PartRequest& request, platform::LineReader stream,
                  std::optional<FoundPart>& found);
  PartSearch take_header(const PartRequest& request, FoundPart part, mailpath::PathFault fault,
                         std::optional<FoundPart>& found);
  mailpath::PathFault undo_mail_path(SourceId source, const std::string& name,
                                     platform::LineReader& stream, mailpath::MailPath& last_path);
  const HeadedFiles& headed_files(const std::string& base, const std::string& data_file);
  const HeadedFiles& part_named_files(const std::string& base);
  std::optional<std::string> find_by_header(const PartRequest& request, int number);
  // For the file at `path`, found as part `name` without a header: the name of the file it holds
  // when its lines say it is another (a trailer of another extension, or a recovery file's
  // manifest lines where a part was looked for); none when they do not.
  std::optional<std::string> other_file_without_header(const std::string& name,
                                                       const std::string& path);

  platform::DirectoryIndex& names_;
  std::size_t buffer_size_;
  repair::RepairContext& repairs_;
  DecodeEvents& events_;
  // The undoing of mail paths, with the character sets it has built.
  mailpath::PathUndoer paths_;
  // The files whose names begin with the base name but are no part's name, with the first header
  // each holds: listed, and each looked at, once per run when a part is first looked for by its
  // header (a crowded directory costs one pass, not one per missing part).
  std::optional<HeadedFiles> headed_files_;
  // The files under a part's name found to hold the other kind of file (a recovery file saved
  // as REPORT.L03), with that first header: the other source finds its file among them.
  HeadedFiles wrong_kind_files_;
  // The files under parts' names (own or mail clients') whose first header is of another part,
  // listed once when a part is first looked for by its header.
  std::optional<HeadedFiles> part_named_files_;
  // Where a part of a source stands in the file of an earlier one, found after that one's
  // trailer while the parts between were still to be read: by source and part number, the file
  // and the offset of its header line (in the file as its mail path is undone).
  std::array<std::map<int, Place>, SOURCE_IDS> parts_ahead_;
  bool recovery_file_under_part_name_ = false;
  int unopened_files_ = 0;
};

// How much of a file is looked at for its first header: a part's header stands in its first
// lines, or after the headers of the mail it was saved in, and a data file of megabytes that has
// none is not read to its end to find that out.
inline constexpr std::int64_t HEADER_LOOK_BYTES = std::int64_t{256} << 10;

// The first header of the regular file at `path` within its first HEADER_LOOK_BYTES, its mail
// path undone, when it has one.
std::optional<parts::PartHeader> first_header_of(const std::string& path, std::size_t buffer_size,
                                                 mailpath::PathUndoer& paths,
                                                 parts::LineRepair* repair);

// The base name of the one sequence of another base, among the names that begin with `base`,
// whose parts or recovery files lie under their own names, as their headers show: "HOLIDAY_"
// for "HOLIDAY" when HOLIDAY_.L01 (or, that one lost, HOLIDAY_.L02 or HOLIDAY_.R01) holds what
// its name says and no file holds HOLIDAY.L01 under that name or one that mail clients give it.
// None when `base` names its own sequence, or no sequence or two answer.
std::optional<std::string> near_miss_base(platform::DirectoryIndex& names, const std::string& base,
                                          std::size_t buffer_size);

// Tells `events` that `part` is read from the file at `path` when the file's name is not the
// part's own (in any case).
void report_other_name(DecodeEvents& events, SourceId source, const std::string& part,
                       const std::string& path);

}  // namespace korvex::decoder
