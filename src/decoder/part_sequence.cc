// Walking the parts of one source: taking headers, placing a part whose header was lost, and
// going on to the next part, in the same file after a trailer or wherever the catalog finds it.
#include "decoder/part_sequence.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "codec/line_format.h"
#include "parts/file_names.h"
#include "parts/part_kinds.h"

namespace korvex::decoder {

namespace {

// The letter of the sequence that the part name `name` belongs to ("R.C02": 'C'); 0 for none.
char letter_of_sequence(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot + 1 < name.size() ? name[dot + 1] : 0;
}

// The name of part `number` of the sequence that `name` belongs to ("R.L01", 2 -> "R.L02").
std::string part_name_numbered(const std::string& name, int number) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return name;
  return parts::part_file_name(name.substr(0, dot), name[dot + 1], number);
}

}  // namespace

PartSequence::PartSequence(SourceId id, std::string first_name, SourceContext context,
                           ReceivedManifest* manifest)
    : id_(id), name_(std::move(first_name)), context_(context), manifest_(manifest) {}

parts::PartHeader PartSequence::in_force() const {
  parts::PartHeader fields = header_;
  fields.file_size = context_.shared.file_size;
  fields.lines_per_part = context_.shared.lines_per_part;
  return fields;
}

PartLines PartSequence::part_lines() const {
  // A part of an encoded sequence or a recovery file holds at most its lines per part; the
  // lines of a correction part or a merge file lie wherever they were asked for.
  const bool contiguous = header_.tag == parts::ENCODED_TAG || header_.tag == parts::RECOVERY_TAG;
  const std::int32_t lines_per_part = version_.lines_per_part.value_or(header_.lines_per_part);
  return {header_.first_line,
          contiguous && lines_per_part > 0
              ? std::min<std::int32_t>(lines_per_part, codec::DATA_SEQUENCE_LIMIT)
              : codec::DATA_SEQUENCE_LIMIT};
}

PartRequest PartSequence::request(const parts::PartHeader& in_force) {
  // A part whose header did not arrive is read on from where its number puts it: the parts of
  // an encoded sequence and of recovery files begin at (number - 1) times their lines per part.
  // The header fields of the part before would number its lines as that part's, and so fill the
  // lines that part lost with other lines. A correction part can begin at any line.
  const char letter = letter_of_sequence(name_);
  const int number = parts::part_number_of(name_);
  const bool placeable = letter != 0 && letter != parts::CORRECTION_LETTER &&
                         (number <= 1 || version_.lines_per_part.has_value());
  // The recovery files are looked for knowing the version they must be of, so they are matched
  // by their headers from the first on.
  const bool by_header = header_taken_ || id_ == SourceId::RECOVERY;
  return {id_, name_, version_, in_force, mail_path_, placeable, by_header};
}

std::optional<parts::PartHeader> PartSequence::read_first_header(platform::LineReader stream) {
  std::optional<FoundPart> found =
      context_.catalog.read_first_part(id_, name_, std::move(stream), in_force(), mail_path_);
  if (!found) return std::nullopt;
  first_stream_ = std::move(found->stream);
  return found->header;
}

NextPart PartSequence::take_first(const parts::PartHeader& header) {
  const NextPart next = take_header(header);
  part_.emplace(std::move(*first_stream_), part_lines(), context_.repairs, manifest_);
  first_stream_.reset();
  return next;
}

NextPart PartSequence::take_missing_first(const parts::PartHeader& header) {
  take_header(header);
  return open_next_part();
}

NextPart PartSequence::pass_over_first() {
  // Its lines are missing from the source, as if the part had not arrived.
  context_.events.other_version(name_, version_.file_name);
  first_stream_.reset();
  return open_next_part();
}

NextPart PartSequence::take_header(const parts::PartHeader& header) {
  header_ = header;
  header_taken_ = true;
  context_.shared.file_size = header.file_size;
  context_.shared.lines_per_part = header.lines_per_part;
  if (!version_.lines_per_part) version_.lines_per_part = header.lines_per_part;
  // The first part of a sequence is present: its first line needs no second one to confirm it.
  return header.part_number == 1 ? NextPart::OPENED_FIRST : NextPart::OPENED;
}

NextPart PartSequence::take_found(FoundPart part) {
  NextPart next = NextPart::OPENED;
  if (part.header) {
    next = take_header(*part.header);
  } else {
    const int number = parts::part_number_of(name_);
    header_.part_number = static_cast<std::uint16_t>(number);
    header_.first_line = number > 1 ? (number - 1) * *version_.lines_per_part : 0;
  }
  part_.emplace(std::move(part.stream), part_lines(), context_.repairs, manifest_);
  context_.events.part_opened(id_, name_);
  return next;
}

NextPart PartSequence::open_next_part() {
  part_.reset();
  int number = parts::part_number_of(name_);
  // Until a part of the source has been taken, its number of parts is not known.
  const int part_count = header_taken_ ? header_.part_count : parts::MAX_PARTS;
  // A part file that does not exist is skipped without a message.
  while (number < part_count && number < parts::MAX_PARTS) {
    name_ = parts::next_part_name(name_);
    number = parts::part_number_of(name_);
    const parts::PartHeader fields = in_force();
    std::optional<FoundPart> found;
    const PartSearch search = context_.catalog.find_part(request(fields), found);
    if (search == PartSearch::FOUND) return take_found(std::move(*found));
    // Its lines are missing from the source, as if the part had not arrived.
    if (search == PartSearch::OTHER_VERSION) {
      context_.events.other_version(name_, version_.file_name);
    }
  }
  return NextPart::NONE_LEFT;
}

std::optional<NextPart> PartSequence::continue_in_file() {
  if (!header_taken_) return std::nullopt;
  const parts::PartHeader fields = in_force();
  const std::optional<parts::PartHeader> header =
      context_.catalog.next_in_file(request(fields), header_, part_->stream());
  if (!header) return std::nullopt;
  return read_on_as(*header);
}

NextPart PartSequence::read_on_as(const parts::PartHeader& header) {
  name_ = part_name_numbered(name_, header.part_number);
  report_other_name(context_.events, id_, name_, part_->stream().path());
  const NextPart next = take_header(header);
  part_->renumber(part_lines());
  context_.events.part_opened(id_, name_);
  return next;
}

SourceLine PartSequence::header_among_lines(const LineBuffer& line) {
  // The header of the part after this one, of its version, where this one's trailer was lost:
  // this part ends here, and the next one is read on, or looked for when a later one follows.
  parts::PartHeader header = in_force();
  parts::parse_header_text(
      std::string_view(reinterpret_cast<const char*>(line.data()) + codec::PAYLOAD_COLUMN,
                       codec::PAYLOAD_BYTES),
      header);
  const int part = std::max<int>(header_.part_number, parts::part_number_of(name_));
  if (!header_taken_ || header.part_number <= part || header.tag != header_.tag ||
      !belongs_to(version_, header)) {
    return {LineKind::UNUSABLE};
  }
  return {LineKind::TRAILER,
          header.part_number == part + 1 ? read_on_as(header) : open_next_part()};
}

NextPart PartSequence::part_ended(bool after_trailer) {
  // After its trailer, the file may hold the next part too.
  if (after_trailer) {
    if (const std::optional<NextPart> next = continue_in_file()) return *next;
  }
  return open_next_part();
}

}  // namespace korvex::decoder
