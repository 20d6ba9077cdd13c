// The undoing of a part file's mail path as it is opened: the quick look that lets a file sent as
// it is pass untouched, and the detection and undoing of the others.
#include "mailpath/path_undoer.h"

#include <cstring>
#include <utility>
#include <vector>

#include "mailpath/line_undoing.h"
#include "platform/paths.h"

namespace korvex::mailpath {

// Decides how a part file is read, at rising cost: the buffered block first, then a sample for
// detection, then the whole file undone in memory. The caller's reader is moved past a mark or
// replaced, and the outcome carries the path and fault for messages. The file bytes, decoders and
// buffers are members, reused from one call to the next.
PathOutcome PathUndoer::open(platform::LineReader& reader, const MailPath* expected) {
  PathOutcome outcome;
  const std::span<const std::uint8_t> block = reader.buffered();
  auto past_mark = [&reader](const MailPath& path) {
    if (path.byte_order_mark) reader.seek(static_cast<std::int64_t>(BYTE_ORDER_MARK.size()));
  };
  if (arrived_as_sent(block, &outcome.path.doubled_line_ends)) {
    outcome.path.byte_order_mark = begins_with_byte_order_mark(block);
    past_mark(outcome.path);
    return outcome;
  }
  const std::int64_t size = reader.size();
  if (size < 0) return outcome;
  if (file_.size() < SAMPLE_BYTES) file_.resize(SAMPLE_BYTES);
  const long sampled = reader.read_from_start(file_.data(), SAMPLE_BYTES);
  if (sampled < 0) return outcome;
  const auto sample_size = static_cast<std::size_t>(sampled);
  // A file of exactly 16384 bytes fills the sample, so it does not count as whole and is read
  // again below.
  const bool whole_file = sample_size < SAMPLE_BYTES;
  const Detection detection =
      detect_mail_path(std::span(file_.data(), sample_size), whole_file, decoders_, expected);
  outcome.path = detection.path;
  outcome.fault = detection.fault;
  if (!detection.path.rewrites_lines() || size > MAX_UNDONE_BYTES) {
    // The mark is passed before the next line may clear the path that records it.
    if (!detection.path.rewrites_lines()) past_mark(outcome.path);
    // Nothing was rewritten, so the outcome must not report steps as undone; the fault stays.
    if (size > MAX_UNDONE_BYTES) outcome.path = MailPath{};
    return outcome;
  }
  std::size_t length = sample_size;
  if (!whole_file) {
    const auto wanted = static_cast<std::size_t>(size);
    if (file_.size() < wanted) file_.resize(wanted);
    const long read = reader.read_from_start(file_.data(), wanted);
    if (read < 0) return {};
    // file_ may still hold the tail of a longer file, so only this length counts.
    length = static_cast<std::size_t>(read);
  }
  const CharSetDecoder* decoder =
      detection.path.char_set ? decoders_.get(*detection.path.char_set) : nullptr;
  const std::span<const std::uint8_t> undone =
      undo_file(std::span(file_.data(), length), detection.path, decoder, buffers_);
  // The reader gets its own copy, since file_ and buffers_ are reused by the next call.
  reader = platform::LineReader::from_bytes(
      reader.path(), std::vector<std::uint8_t>(undone.begin(), undone.end()));
  return outcome;
}

}  // namespace korvex::mailpath
