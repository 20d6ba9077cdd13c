// The undoing of a part file's mail path as it is opened: the quick look that lets a file sent as
// it is pass untouched, and the detection and undoing of the others.
#include "mailpath/path_undoer.h"

#include <cstring>
#include <utility>
#include <vector>

#include "mailpath/line_undoing.h"
#include "platform/paths.h"

namespace korvex::mailpath {

namespace {

bool holds_doubled_line_end(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t DOUBLED[] = {'\r', '\r', '\n'};
  for (std::size_t at = 0; at + sizeof DOUBLED <= bytes.size(); ++at) {
    const auto* lf =
        static_cast<const std::uint8_t*>(std::memchr(bytes.data() + at, '\n', bytes.size() - at));
    if (lf == nullptr) return false;
    const auto offset = static_cast<std::size_t>(lf - bytes.data());
    if (offset >= 2 && lf[-1] == '\r' && lf[-2] == '\r') return true;
    at = offset;
  }
  return false;
}

}  // namespace

PathOutcome PathUndoer::open(platform::LineReader& reader, const MailPath* expected) {
  PathOutcome outcome;
  const std::span<const std::uint8_t> block = reader.buffered();
  if (arrived_as_sent(block)) {
    outcome.path.byte_order_mark = begins_with_byte_order_mark(block);
    outcome.path.doubled_line_ends = holds_doubled_line_end(block);
    if (outcome.path.byte_order_mark)
      reader.seek(static_cast<std::int64_t>(BYTE_ORDER_MARK.size()));
    return outcome;
  }
  std::vector<std::uint8_t> bytes;
  if (!reader.read_from_start(bytes, SAMPLE_BYTES)) return outcome;
  const bool whole_file = bytes.size() < SAMPLE_BYTES;
  const Detection detection = detect_mail_path(bytes, whole_file, decoders_, expected);
  outcome.path = detection.path;
  outcome.fault = detection.fault;
  if (!detection.path.rewrites_lines()) {
    if (outcome.path.byte_order_mark)
      reader.seek(static_cast<std::int64_t>(BYTE_ORDER_MARK.size()));
    return outcome;
  }
  if (!whole_file) {
    const std::optional<std::int64_t> size = platform::file_size(reader.path());
    if (size && *size > MAX_UNDONE_BYTES) return {};
    bytes.clear();
    if (!reader.read_from_start(bytes, static_cast<std::size_t>(MAX_UNDONE_BYTES))) return {};
  }
  const CharSetDecoder* decoder =
      detection.path.char_set ? decoders_.get(*detection.path.char_set) : nullptr;
  std::vector<std::uint8_t> undone;
  undo_file(bytes, detection.path, decoder, undone);
  reader = platform::LineReader::from_bytes(reader.path(), std::move(undone));
  return outcome;
}

}  // namespace korvex::mailpath
