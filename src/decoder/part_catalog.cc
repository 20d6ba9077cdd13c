// Finding the parts of a run: by name in the listing, under the names mail clients save parts
// under, by the headers of the other files of the base name, and further on in one file.
#include "decoder/part_catalog.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "codec/line_format.h"
#include "decoder/line_source.h"
#include "mailpath/mail_names.h"
#include "parts/file_names.h"
#include "parts/part_kinds.h"

namespace korvex::decoder {

namespace {

// The base name and the letter of the sequence that the part name `name` belongs to ("R.C02":
// "R" and 'C'); letter 0 for none.
std::pair<std::string, char> sequence_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, 0};
  return {name.substr(0, dot), dot + 1 < name.size() ? name[dot + 1] : 0};
}

// Whether the directory entry `name` may hold a part of the sequence `base` under a name of its
// own: not a hidden file, nor a part's name as mail clients give it (looked up by name already).
bool may_hold_part(const std::string& name, const std::string& base) {
  return !name.empty() && name[0] != '.' && !mailpath::is_mail_name_of_any_part(name, base);
}

// Whether `header` is of the kind of file that `source` reads: a recovery file for the recovery
// source, any other part for the two sources of lines.
bool of_source_kind(SourceId source, const parts::PartHeader& header) {
  return (header.tag == parts::RECOVERY_TAG) == (source == SourceId::RECOVERY);
}

// The name that the file of `header`, found as `name`, has among the files of its run.
std::string own_name(const std::string& name, const parts::PartHeader& header) {
  const char letter = header.tag == parts::RECOVERY_TAG     ? parts::RECOVERY_LETTER
                      : header.tag == parts::CORRECTION_TAG ? parts::CORRECTION_LETTER
                                                            : parts::ENCODED_LETTER;
  return parts::part_file_name(sequence_of(name).first, letter, header.part_number);
}

// Whether the header found in the file of part `name`, of the source's kind, is the header of
// that part: its number the name's. (Its tag may be another's of the kinds a source reads: the
// parts of a second copy saved as NAME.C01, ... for a merge carry the encoded sequence's.)
bool is_header_of(const std::string& name, const parts::PartHeader& header) {
  return header.part_number == parts::part_number_of(name);
}

// The extension (".L02") of a part file name, in upper case: a transfer saved under another base
// name keeps its parts' extensions.
std::string extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string()
                                       : platform::to_upper_ascii(std::string(name.substr(dot)));
}

// A first, short look at a file for its header.
constexpr std::int64_t FIRST_LOOK_BYTES = 16 * 1024;

// The first `look` bytes of the file at `path` (all of a shorter one), to be read as lines.
std::optional<platform::LineReader> start_of(const std::string& path, std::size_t buffer_size,
                                             std::int64_t look = HEADER_LOOK_BYTES) {
  std::optional<platform::ByteReader> file = platform::ByteReader::open(path, buffer_size);
  const std::optional<std::int64_t> size = platform::file_size(path);
  if (!file || !size) return std::nullopt;
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::clamp<std::int64_t>(*size, 0, look)));
  bytes.resize(file->read(bytes.data(), bytes.size()));
  return platform::LineReader::from_bytes(path, std::move(bytes));
}

constexpr std::string_view TRAILER_NAME_AT = " KORVEX -- ";
constexpr std::string_view MANIFEST_TEXTS[] = {" KORVEX RECOVERY ", " SHA256 "};

}  // namespace

std::optional<std::string> PartCatalog::other_file_without_header(const std::string& name,
                                                                  const std::string& path) {
  // The file's lines as its mail path leaves them: a trailer names the file it ends, and the
  // manifest lines stand in recovery files only.
  std::optional<platform::LineReader> start = start_of(path, buffer_size_);
  if (!start) return std::nullopt;
  platform::LineReader& reader = *start;
  paths_.open(reader);
  const std::string base = sequence_of(name).first;
  const std::string extension = extension_of(name);
  bool manifest = false;
  LineBuffer line{};
  for (int length; (length = reader.read_line(line.data(), LINE_SLOT_SIZE)) > 0;) {
    if (length < codec::CONTENT_COLUMNS) continue;
    const std::string_view text(reinterpret_cast<const char*>(line.data()) + codec::PAYLOAD_COLUMN,
                                codec::PAYLOAD_BYTES);
    for (const std::string_view mark : MANIFEST_TEXTS)
      manifest = manifest || text.starts_with(mark);
    if (!text.starts_with(TRAILER_NAME_AT)) continue;
    const std::string_view rest = text.substr(TRAILER_NAME_AT.size());
    const std::string ends = extension_of(rest.substr(0, rest.find(' ')));
    // A damaged trailer names nothing that can be told apart.
    const bool of_part = ends.size() == 4 &&
                         (ends[1] == parts::ENCODED_LETTER || ends[1] == parts::CORRECTION_LETTER ||
                          ends[1] == parts::RECOVERY_LETTER);
    if (of_part && ends != extension) return base + ends;
  }
  if (manifest && sequence_of(name).second != parts::RECOVERY_LETTER) {
    return base + "." + parts::RECOVERY_LETTER + "??";
  }
  return std::nullopt;
}

std::optional<parts::PartHeader> first_header_of(const std::string& path, std::size_t buffer_size,
                                                 mailpath::PathUndoer& paths,
                                                 parts::LineRepair* repair) {
  if (!platform::is_regular_file(path)) return std::nullopt;
  // Most files show their header in their first lines: a short look first, the longer one
  // (past a mail's headers) only where that found none and the file goes on.
  for (const std::int64_t look : {FIRST_LOOK_BYTES, HEADER_LOOK_BYTES}) {
    std::optional<platform::LineReader> start = start_of(path, buffer_size, look);
    if (!start) return std::nullopt;
    platform::LineReader& reader = *start;
    paths.open(reader);
    parts::PartHeader found;
    if (parts::find_header(reader, found, repair)) return found;
    const std::optional<std::int64_t> size = platform::file_size(path);
    if (!size || *size <= look) break;
  }
  return std::nullopt;
}

std::optional<std::string> near_miss_base(platform::DirectoryIndex& names, const std::string& base,
                                          std::size_t buffer_size) {
  const std::string first = parts::part_file_name(base, parts::ENCODED_LETTER, 1);
  if (names.find(first) || !mailpath::find_mail_names(names, first).empty()) return std::nullopt;
  std::optional<std::string> found;
  mailpath::PathUndoer paths;
  for (const std::string& file : names.names_beginning(base)) {
    const std::string other = platform::to_upper_ascii(sequence_of(file).first);
    // A part or recovery file under its own name, an 8.3 one ("REPORT (1) (1).L01" is a mail
    // client's name of REPORT.L01, no sequence of its own): part 1 may be lost as any other.
    const bool part = parts::names_a_part(file, other, parts::ENCODED_LETTER);
    if (other == platform::to_upper_ascii(base) || other == found || !parts::fits_dos_name(file) ||
        (!part && !parts::names_a_part(file, other, parts::RECOVERY_LETTER))) {
      continue;
    }
    const auto header =
        first_header_of(platform::path_in(names.directory(), file), buffer_size, paths, nullptr);
    if (!header || header->tag != (part ? parts::ENCODED_TAG : parts::RECOVERY_TAG) ||
        header->part_number != parts::part_number_of(file)) {
      continue;
    }
    // Two sequences answer the near miss: which one was meant is the user's to say.
    if (found) return std::nullopt;
    found = other;
  }
  return found;
}

bool belongs_to(const PartVersion& version, const parts::PartHeader& header) {
  return header.file_name == version.file_name && header.file_stamp == version.file_stamp &&
         header.file_size == version.file_size &&
         (!version.lines_per_part || header.lines_per_part == *version.lines_per_part);
}

void report_other_name(DecodeEvents& events, SourceId source, const std::string& part,
                       const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!platform::equals_ignoring_case(file, part)) events.part_read_from(source, part, file);
}

PartCatalog::PartCatalog(platform::DirectoryIndex& names, std::size_t buffer_size,
                         repair::RepairContext& repairs, DecodeEvents& events)
    : names_(names), buffer_size_(buffer_size), repairs_(repairs), events_(events) {}

std::optional<std::string> PartCatalog::first_part_file(const std::string& name, bool by_header) {
  if (auto found = names_.find(name)) return found;
  if (auto found = mailpath::find_mail_name(names_, name)) return found;
  const auto [base, letter] = sequence_of(name);
  if (!by_header || letter == 0) return std::nullopt;
  mailpath::PathUndoer paths;
  for (const std::string& file : names_.names_beginning(base)) {
    if (!may_hold_part(file, base)) continue;
    std::string path = platform::path_in(names_.directory(), file);
    const auto header = first_header_of(path, buffer_size_, paths, nullptr);
    if (header && header->part_number == 1 && header->tag == parts::tag_of_sequence(letter)) {
      return path;
    }
  }
  return std::nullopt;
}

mailpath::PathFault PartCatalog::undo_mail_path(SourceId source, const std::string& name,
                                                platform::LineReader& stream,
                                                mailpath::MailPath& last_path) {
  report_other_name(events_, source, name, stream.path());
  const mailpath::PathOutcome outcome = paths_.open(stream, &last_path);
  last_path = outcome.path;
  events_.mail_path_found(source, name, outcome.path);
  return outcome.fault;
}

std::optional<FoundPart> PartCatalog::read_first_part(SourceId source, const std::string& name,
                                                      platform::LineReader stream,
                                                      const parts::PartHeader& in_force,
                                                      mailpath::MailPath& last_path) {
  FoundPart part{std::move(stream), in_force};
  const mailpath::PathFault fault = undo_mail_path(source, name, part.stream, last_path);
  HeaderRepair repair(repairs_);
  if (!parts::find_header(part.stream, *part.header, &repair)) {
    events_.header_not_found(name, fault);
    part.header.reset();
    // Without its header a file is read as the part only when nothing in it says it is another.
    if (const std::optional<std::string> other =
            other_file_without_header(name, part.stream.path())) {
      events_.wrong_kind(name, *other);
      recovery_file_under_part_name_ =
          recovery_file_under_part_name_ || sequence_of(*other).second == parts::RECOVERY_LETTER;
      return std::nullopt;
    }
  } else if (!of_source_kind(source, *part.header)) {
    // A recovery file saved under a part's name: its lines are no data lines.
    events_.wrong_kind(name, own_name(name, *part.header));
    wrong_kind_files_.emplace_back(part.stream.path(), *part.header);
    recovery_file_under_part_name_ =
        recovery_file_under_part_name_ || part.header->tag == parts::RECOVERY_TAG;
    return std::nullopt;
  }
  return part;
}

std::optional<std::pair<std::string, parts::PartHeader>> PartCatalog::other_files_header(
    const std::string& name) {
  const std::string base = sequence_of(name).first;
  HeaderRepair counted(repairs_);
  UncountedRepair repair(counted);
  // The first header of `part`'s file, under its own name or a name mail clients give it, of a
  // part of the encoded sequence or of a recovery file (the two may have been saved under each
  // other's names; both carry the data file's fields).
  auto header_of_part =
      [&](const std::string& part) -> std::optional<std::pair<std::string, parts::PartHeader>> {
    const std::optional<std::string> own = names_.find(part);
    std::vector<std::string> paths = mailpath::find_mail_names(names_, part);
    std::erase(paths, own.value_or(""));
    if (own) paths.insert(paths.begin(), *own);
    for (const std::string& path : paths) {
      const auto header = first_header_of(path, buffer_size_, paths_, &repair);
      if (header && (header->tag == parts::ENCODED_TAG || header->tag == parts::RECOVERY_TAG)) {
        return std::pair(path, *header);
      }
    }
    return std::nullopt;
  };
  std::optional<std::pair<std::string, parts::PartHeader>> found;
  for (int number = 2; !found && number <= parts::MAX_PARTS; ++number) {
    found = header_of_part(parts::part_file_name(base, parts::ENCODED_LETTER, number));
  }
  for (int number = 1; !found && number <= parts::MAX_PARTS; ++number) {
    found = header_of_part(parts::part_file_name(base, parts::RECOVERY_LETTER, number));
  }
  // The first part's own file, where it holds a recovery file.
  if (!found) found = header_of_part(name);
  return found;
}

std::optional<parts::PartHeader> PartCatalog::rebuild_first_header(const std::string& name,
                                                                   bool missing) {
  const std::optional<std::pair<std::string, parts::PartHeader>> found = other_files_header(name);
  if (!found) return std::nullopt;
  // Every part of the sequence, and its recovery files, carry the same data file, run and part
  // size; a recovery file's count is of its own files.
  parts::PartHeader header = found->second;
  if (header.tag == parts::RECOVERY_TAG) {
    const std::int64_t lines = codec::lines_of_size(std::max(header.file_size, 0));
    const std::int64_t per_part = std::max<std::int64_t>(header.lines_per_part, 1);
    header.part_count = static_cast<std::uint16_t>(
        std::clamp<std::int64_t>((lines + per_part - 1) / per_part, 1, parts::MAX_PARTS));
  }
  header.part_number = 1;
  header.first_line = 0;
  header.tag = parts::ENCODED_TAG;
  const std::size_t slash = found->first.rfind('/');
  events_.header_rebuilt(
      name, missing, slash == std::string::npos ? found->first : found->first.substr(slash + 1));
  return header;
}

PartSearch PartCatalog::take_header(const PartRequest& request, FoundPart part,
                                    mailpath::PathFault fault, std::optional<FoundPart>& found) {
  parts::PartHeader header = request.in_force;
  HeaderRepair repair(repairs_);
  if (parts::find_header(part.stream, header, &repair)) {
    if (!of_source_kind(request.source, header)) {
      events_.wrong_kind(request.name, own_name(request.name, header));
      wrong_kind_files_.emplace_back(part.stream.path(), header);
      return PartSearch::NONE;
    }
    if (!belongs_to(request.version, header)) return PartSearch::OTHER_VERSION;
    if (!is_header_of(request.name, header)) {
      // Another part of the transfer (or a correction file) under this part's name: it may be
      // found by its header for its own turn.
      events_.wrong_kind(request.name, own_name(request.name, header));
      wrong_kind_files_.emplace_back(part.stream.path(), header);
      return PartSearch::NONE;
    }
    part.header = header;
  } else {
    events_.header_not_found(request.name, fault);
    if (!request.placeable_without_header) return PartSearch::NONE;
    if (const std::optional<std::string> other =
            other_file_without_header(request.name, part.stream.path())) {
      events_.wrong_kind(request.name, *other);
      return PartSearch::NONE;
    }
  }
  found.emplace(std::move(part));
  return PartSearch::FOUND;
}

PartSearch PartCatalog::take(const PartRequest& request, platform::LineReader stream,
                             std::optional<FoundPart>& found) {
  FoundPart part{std::move(stream), std::nullopt};
  const mailpath::PathFault fault =
      undo_mail_path(request.source, request.name, part.stream, request.last_path);
  return take_header(request, std::move(part), fault, found);
}

std::optional<PartSearch> PartCatalog::take_ahead(const PartRequest& request, int number,
                                                  std::optional<FoundPart>& found) {
  auto& ahead = parts_ahead_[index_of(request.source)];
  const auto place = ahead.find(number);
  if (place == ahead.end()) return std::nullopt;
  const auto [path, offset] = place->second;
  ahead.erase(place);
  std::optional<platform::LineReader> stream = platform::LineReader::open(path, buffer_size_);
  if (!stream) {
    ++unopened_files_;
    return std::nullopt;
  }
  // The file's mail path is undone again, as it was before, and the reader set to the header.
  FoundPart part{std::move(*stream), std::nullopt};
  const mailpath::PathFault fault =
      undo_mail_path(request.source, request.name, part.stream, request.last_path);
  if (!part.stream.seek(offset)) return std::nullopt;
  return take_header(request, std::move(part), fault, found);
}

PartSearch PartCatalog::find_part(const PartRequest& request, std::optional<FoundPart>& found) {
  const int number = parts::part_number_of(request.name);
  if (const std::optional<PartSearch> ahead = take_ahead(request, number, found)) return *ahead;
  bool other_version = false;
  auto attempt = [&](std::optional<platform::LineReader> stream) {
    if (!stream) return false;
    const PartSearch search = take(request, std::move(*stream), found);
    other_version = other_version || search == PartSearch::OTHER_VERSION;
    return search == PartSearch::FOUND;
  };
  // A file that is there but cannot be opened is counted: a FIFO or device is refused by name.
  auto open = [this](const std::string& path) {
    std::optional<platform::LineReader> stream = platform::LineReader::open(path, buffer_size_);
    if (!stream && !platform::is_special_file(path)) ++unopened_files_;
    return stream;
  };
  const std::optional<std::string> own = names_.find(request.name);
  if (own) {
    std::optional<platform::LineReader> stream = open(*own);
    if (!stream) {
      if (platform::is_special_file(*own)) events_.not_regular_file(request.name);
      return PartSearch::NONE;
    }
    if (attempt(std::move(stream))) return PartSearch::FOUND;
  }
  // A part saved as "REPORT (1).L02" beside an older "REPORT.L02", which has just been looked at.
  for (const std::string& path : mailpath::find_mail_names(names_, request.name)) {
    if (path != own && attempt(open(path))) return PartSearch::FOUND;
  }
  if (const std::optional<std::string> path = swapped_file(request.name)) {
    if (attempt(open(*path))) return PartSearch::FOUND;
  }
  if (const std::optional<std::string> path = find_by_header(request, number)) {
    if (attempt(open(*path))) return PartSearch::FOUND;
  }
  return other_version ? PartSearch::OTHER_VERSION : PartSearch::NONE;
}

std::optional<std::string> PartCatalog::swapped_file(const std::string& name) {
  const auto [base, letter] = sequence_of(name);
  if (letter != parts::ENCODED_LETTER && letter != parts::RECOVERY_LETTER) return std::nullopt;
  const char other =
      letter == parts::ENCODED_LETTER ? parts::RECOVERY_LETTER : parts::ENCODED_LETTER;
  std::optional<std::string> path =
      names_.find(parts::part_file_name(base, other, parts::part_number_of(name)));
  if (!path) return std::nullopt;
  HeaderRepair counted(repairs_);
  UncountedRepair repair(counted);
  const auto header = first_header_of(*path, buffer_size_, paths_, &repair);
  if (!header || header->tag != parts::tag_of_sequence(letter)) return std::nullopt;
  return path;
}

const PartCatalog::HeadedFiles& PartCatalog::headed_files(const std::string& base,
                                                          const std::string& data_file) {
  if (headed_files_) return *headed_files_;
  // The sources of a run share their base name and data file, or the run has ended.
  headed_files_.emplace();
  HeaderRepair counted(repairs_);
  UncountedRepair repair(counted);
  for (const std::string& name : names_.names_beginning(base)) {
    if (!may_hold_part(name, base) || platform::equals_ignoring_case(name, data_file)) {
      continue;
    }
    std::string path = platform::path_in(names_.directory(), name);
    if (auto header = first_header_of(path, buffer_size_, paths_, &repair)) {
      headed_files_->emplace_back(std::move(path), *header);
    }
  }
  return *headed_files_;
}

bool PartCatalog::recovery_file_by_header(const std::string& base, const PartVersion& version) {
  return std::ranges::any_of(headed_files(base, version.file_name), [&](const auto& file) {
    return file.second.tag == parts::RECOVERY_TAG && belongs_to(version, file.second);
  });
}

std::optional<std::string> PartCatalog::find_by_header(const PartRequest& request, int number) {
  const char letter = sequence_of(request.name).second;
  if (!request.by_header || letter == 0) return std::nullopt;
  auto holds_part = [&](const parts::PartHeader& header) {
    return header.part_number == number && header.tag == parts::tag_of_sequence(letter) &&
           belongs_to(request.version, header);
  };
  for (const auto& [path, header] :
       headed_files(sequence_of(request.name).first, request.version.file_name)) {
    if (holds_part(header)) return path;
  }
  for (const auto& [path, header] : wrong_kind_files_) {
    if (holds_part(header)) return path;
  }
  for (const auto& [path, header] : part_named_files(sequence_of(request.name).first)) {
    if (holds_part(header)) return path;
  }
  return std::nullopt;
}

const PartCatalog::HeadedFiles& PartCatalog::part_named_files(const std::string& base) {
  if (part_named_files_) return *part_named_files_;
  part_named_files_.emplace();
  HeaderRepair counted(repairs_);
  UncountedRepair repair(counted);
  for (const std::string& name : names_.names_beginning(base)) {
    if (name.empty() || name[0] == '.' || may_hold_part(name, base)) continue;
    std::string path = platform::path_in(names_.directory(), name);
    const auto header = first_header_of(path, buffer_size_, paths_, &repair);
    // A part under its own name is read in its own turn; one under another part's name is
    // found here in its turn (REPORT.L03 saved as REPORT.L04).
    if (header && header->part_number != parts::part_number_of(name)) {
      part_named_files_->emplace_back(std::move(path), *header);
    }
  }
  return *part_named_files_;
}

std::optional<parts::PartHeader> PartCatalog::next_in_file(const PartRequest& current,
                                                           const parts::PartHeader& read_last,
                                                           platform::LineReader& stream) {
  // The source never goes back to a part it has passed: a file under a part's name that holds
  // an earlier part and the one after it would lead back there, and round again, for ever.
  const int part = std::max<int>(read_last.part_number, parts::part_number_of(current.name));
  const std::string path = stream.path();
  auto& ahead = parts_ahead_[index_of(current.source)];
  // The part right after it is read on from here. A later part is only marked: the source reads
  // on and never back, so taking it would pass over the parts between, which may come further
  // on in this file (parts saved in the order they arrived) or in files of their own.
  auto accept = [&](const parts::PartHeader& header, std::int64_t offset) {
    if (header.part_number <= part || header.tag != read_last.tag ||
        !belongs_to(current.version, header)) {
      return false;
    }
    if (header.part_number == part + 1) return true;
    ahead.emplace(header.part_number, Place(path, offset));
    return false;
  };
  HeaderRepair repair(repairs_);
  parts::PartHeader header = current.in_force;
  if (!parts::find_next_header(stream, header, repair, accept)) return std::nullopt;
  return header;
}

}  // namespace korvex::decoder
