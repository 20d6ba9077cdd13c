// The steps of undoing a mail path on lines: splitting a file as the line reader does, removing
// a quote prefix, decoding quoted-printable and UTF-8, and joining the pieces of split lines.
#include "mailpath/line_undoing.h"

#include <algorithm>
#include <cstring>

#include "codec/char_classes.h"
#include "codec/line_check.h"
#include "mailpath/quoted_printable.h"

namespace korvex::mailpath {

namespace {

// A line lost or gained one character: the lengths the repairs work on.
constexpr std::size_t SHORTEST_DAMAGED = SENT_LINE_CHARS - 1;
constexpr std::size_t LONGEST_DAMAGED = SENT_LINE_CHARS + 1;

// Pieces of a line held at most: three bytes of UTF-8 for each character of a line.
constexpr std::size_t MAX_HELD = 3 * SENT_LINE_CHARS;
// How much longer or shorter than the first piece a piece in the middle of a line may be.
constexpr std::size_t NEAR_WIDTH = 8;
constexpr std::size_t MIN_WRAP_WIDTH = 20;  // a first piece of a wrapped line at least

bool is_quote_char(std::uint8_t c) { return c == '>' || c == '|' || c == ' '; }

// The mark is the UTF-8 form of U+FEFF.
constexpr std::uint32_t BYTE_ORDER_MARK_CODE_POINT = 0xFEFF;
static_assert(BYTE_ORDER_MARK.size() == 3 &&
              static_cast<std::uint8_t>(BYTE_ORDER_MARK[0]) ==
                  codec::utf8_lead_byte(BYTE_ORDER_MARK_CODE_POINT) &&
              static_cast<std::uint8_t>(BYTE_ORDER_MARK[1]) ==
                  codec::utf8_continuation_byte(BYTE_ORDER_MARK_CODE_POINT,
                                                codec::UTF8_CONTINUATION_BITS) &&
              static_cast<std::uint8_t>(BYTE_ORDER_MARK[2]) ==
                  codec::utf8_continuation_byte(BYTE_ORDER_MARK_CODE_POINT, 0));

}  // namespace

bool passes_check(const std::uint8_t* line, std::size_t count) {
  return count == SENT_LINE_CHARS && codec::matches_check(line);
}

bool begins_with_byte_order_mark(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= BYTE_ORDER_MARK.size() &&
         std::memcmp(bytes.data(), BYTE_ORDER_MARK.data(), BYTE_ORDER_MARK.size()) == 0;
}

RawLines::RawLines(std::span<const std::uint8_t> bytes)
    : bytes_(bytes),
      cr_ends_line_(std::memchr(bytes.data(), '\n', bytes.size()) == nullptr &&
                    std::memchr(bytes.data(), '\r', bytes.size()) != nullptr) {}

bool RawLines::next(std::span<const std::uint8_t>& line, bool last_line_complete) {
  if (at_ >= bytes_.size()) return false;
  const std::uint8_t* start = bytes_.data() + at_;
  const std::size_t left = bytes_.size() - at_;
  const auto* end =
      static_cast<const std::uint8_t*>(std::memchr(start, cr_ends_line_ ? '\r' : '\n', left));
  if (end == nullptr) {
    if (!last_line_complete) return false;
    line = std::span<const std::uint8_t>(start, left);
    at_ = bytes_.size();
    return true;
  }
  std::size_t count = static_cast<std::size_t>(end - start);
  at_ += count + 1;
  if (!cr_ends_line_) {
    std::size_t crs = 0;
    while (count > 0 && start[count - 1] == '\r') {
      --count;
      ++crs;
    }
    if (crs > 1) doubled_ = true;
  }
  line = std::span<const std::uint8_t>(start, count);
  return true;
}

std::string_view quote_prefix_of(std::span<const std::uint8_t> line) {
  std::size_t run = 0;
  while (run < line.size() && is_quote_char(line[run])) ++run;
  while (run > 0 && line[run - 1] != ' ') --run;
  // Blanks alone are no quote.
  const bool quoted = std::any_of(line.begin(), line.begin() + static_cast<long>(run),
                                  [](std::uint8_t c) { return c != ' '; });
  if (!quoted) return {};
  return std::string_view(reinterpret_cast<const char*>(line.data()), run);
}

QuotePrefix::QuotePrefix(const std::string& prefix)
    : prefix_(prefix), bare_prefix_(prefix.substr(0, prefix.find_last_not_of(' ') + 1)) {}

bool SoftLineBreaks::add(std::span<const std::uint8_t> raw) {
  // A final "=" is a soft line break: the line goes on in the next one.
  const bool soft = !raw.empty() && raw.back() == '=';
  joined_.insert(joined_.end(), raw.begin(), raw.end() - (soft ? 1 : 0));
  open_ = soft;
  if (soft) return false;
  decode(true);
  return true;
}

void SoftLineBreaks::close() { decode(false); }

void SoftLineBreaks::decode(bool at_line_end) {
  decoded_.resize(joined_.size());
  decoded_.resize(decode_quoted_escapes(joined_.data(), joined_.size(), decoded_.data()));
  joined_.clear();
  open_ = false;
  next_ = 0;
  lines_left_ = true;
  at_line_end_ = at_line_end;
}

bool SoftLineBreaks::next_line(std::span<const std::uint8_t>& line) {
  if (!lines_left_) return false;
  const std::uint8_t* const start = decoded_.data() + next_;
  const std::size_t left = decoded_.size() - next_;
  const auto* lf =
      left > 0 ? static_cast<const std::uint8_t*>(std::memchr(start, '\n', left)) : nullptr;
  std::size_t count = lf != nullptr ? static_cast<std::size_t>(lf - start) : left;
  next_ += count + 1;
  lines_left_ = lf != nullptr;
  // The line reader drops the CRs before a line end. At the end of the file the bytes after the
  // last decoded LF keep theirs, and are a line only when there are any.
  if (lf != nullptr || at_line_end_) {
    while (count > 0 && start[count - 1] == '\r') --count;
  } else if (count == 0) {
    return false;
  }
  line = std::span<const std::uint8_t>(start, count);
  return true;
}

std::span<const std::uint8_t> CharSetStep::convert(std::span<const std::uint8_t> line) {
  if (converted_.size() < line.size()) converted_.resize(line.size());
  const std::size_t length = decoder_->decode(line.data(), line.size(), converted_.data());
  return std::span<const std::uint8_t>(converted_.data(), length);
}

bool PieceJoiner::goes_on(std::span<const std::uint8_t> line) {
  // A piece about as long as the first that leaves the line short still is the middle of a line
  // cut in three or more: lines of UTF-8 grow to twice their characters and more (a tab or a
  // backspace makes a piece of a wrap at a fixed column a little longer or shorter).
  const bool full_piece = first_piece_ >= MIN_WRAP_WIDTH &&
                          line.size() + NEAR_WIDTH >= first_piece_ &&
                          line.size() <= first_piece_ + NEAR_WIDTH;
  if (!full_piece || held_.size() + line.size() > MAX_HELD) return false;
  held_.insert(held_.end(), line.begin(), line.end());
  // A line whose last character is cut goes on in the next piece whatever its length.
  if (sent_length(held_) < SENT_LINE_CHARS ||
      (after_joining_.converts() && ends_inside_sequence(held_))) {
    return true;
  }
  held_.resize(held_.size() - line.size());
  return false;
}

bool PieceJoiner::joins(std::span<const std::uint8_t> next) {
  if (next.empty()) return false;
  std::uint8_t line[codec::LINE_BUFFER_SIZE];
  std::span<const std::uint8_t> joined;
  if (after_joining_.converts()) {
    joined_pieces_.assign(held_.begin(), held_.end());
    joined_pieces_.insert(joined_pieces_.end(), next.begin(), next.end());
    joined = after_joining_.convert(joined_pieces_);
  } else {
    const std::size_t total = held_.size() + next.size();
    if (total > LONGEST_DAMAGED) return false;
    std::memcpy(line, held_.data(), held_.size());
    std::memcpy(line + held_.size(), next.data(), next.size());
    joined = std::span<const std::uint8_t>(line, total);
  }
  if (joined.size() < SHORTEST_DAMAGED || joined.size() > LONGEST_DAMAGED) return false;
  // A piece of the wrap width and the piece after it make a line of a damaged line's length:
  // the repairs decide whether it can be used.
  if (joining_ == Joining::AT_WIDTH && static_cast<int>(first_piece_) == wrap_width_) return true;
  return passes_check(joined.data(), joined.size());
}

LineUndoer::LineUndoer(const MailPath& path, const CharSetDecoder* decoder, Joining joining)
    : prefix_(path.quote_prefix),
      quoted_printable_(path.quoted_printable),
      before_joining_(path.char_set && !path.wrapped_in_utf8 ? decoder : nullptr),
      pieces_(joining, path.wrap_width, path.char_set && path.wrapped_in_utf8 ? decoder : nullptr) {
}

namespace {

// Makes room for `count` bytes; the buffer grows only, so its bytes are set once.
std::uint8_t* room_for(std::vector<std::uint8_t>& buffer, std::size_t count) {
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

// The lines of `text` through an undoer of the steps that need lines (the quote prefix, the
// joining of pieces), each ending in LF, into `buffer`; returns their length. No step makes a
// line longer, and only the last line may gain a line end.
std::size_t undo_lines(std::span<const std::uint8_t> text, const MailPath& steps, Joining joining,
                       const CharSetDecoder* decoder, std::vector<std::uint8_t>& buffer) {
  std::uint8_t* const out = room_for(buffer, text.size() + 1);
  std::size_t written = 0;
  LineUndoer undoer(steps, decoder, joining);
  auto append = [out, &written](const std::uint8_t* line, std::size_t count, int) {
    std::memcpy(out + written, line, count);
    written += count;
    out[written++] = '\n';
  };
  RawLines lines(text);
  std::span<const std::uint8_t> raw;
  while (lines.next(raw)) undoer.feed(raw, append);
  undoer.finish(append);
  return written;
}

}  // namespace

std::span<const std::uint8_t> undo_file(std::span<const std::uint8_t> bytes, const MailPath& path,
                                        const CharSetDecoder* decoder, UndoBuffers& buffers) {
  if (path.byte_order_mark && begins_with_byte_order_mark(bytes)) {
    bytes = bytes.subspan(BYTE_ORDER_MARK.size());
  }
  // Each step over the whole text, as LineUndoer takes them line by line: the quote prefix
  // first, quoted-printable and the character set over all lines at once (their line ends pass
  // unchanged), the joining of pieces last.
  int next = 0;
  std::span<const std::uint8_t> text = bytes;
  auto stage = [&](std::size_t length) {
    text = std::span<const std::uint8_t>(buffers.stages[next].data(), length);
    next ^= 1;
  };
  if (!path.quote_prefix.empty()) {
    MailPath quotes;
    quotes.quote_prefix = path.quote_prefix;
    stage(undo_lines(text, quotes, Joining::NONE, nullptr, buffers.stages[next]));
  }
  if (path.quoted_printable) {
    std::uint8_t* out = room_for(buffers.stages[next], text.size());
    stage(decode_quoted_text(text.data(), text.size(), out));
  }
  const bool join_before_decoding = path.wrapped_in_utf8 && path.wrap_width > 0;
  if (path.char_set && decoder != nullptr && !join_before_decoding) {
    std::uint8_t* out = room_for(buffers.stages[next], text.size());
    stage(decoder->decode(text.data(), text.size(), out));
  }
  if (path.wrap_width > 0) {
    // Pieces of UTF-8 are joined and decoded in one step.
    MailPath pieces;
    pieces.wrap_width = path.wrap_width;
    pieces.char_set = join_before_decoding ? path.char_set : std::nullopt;
    pieces.wrapped_in_utf8 = join_before_decoding;
    stage(undo_lines(text, pieces, Joining::AT_WIDTH, join_before_decoding ? decoder : nullptr,
                     buffers.stages[next]));
  }
  return text;
}

}  // namespace korvex::mailpath
