// Undoing a mail path line by line: the raw lines of a file go in, the lines as they were sent
// come out. Detection runs it on the first lines of a file, the undoing on all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "codec/line_format.h"
#include "mailpath/char_sets.h"
#include "mailpath/mail_path.h"

namespace korvex::mailpath {

// The characters of a line before its newline: content and check characters.
inline constexpr std::size_t SENT_LINE_CHARS = codec::NEWLINE_COLUMN;

// True when `count` characters at `line` are a line of the format (before its newline) that
// matches its check characters.
bool passes_check(const std::uint8_t* line, std::size_t count);

// The UTF-8 byte-order mark, which some programs put before the first line of a text.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
bool begins_with_byte_order_mark(std::span<const std::uint8_t> bytes);

// Splits the bytes of a file into its lines as the line reader ends them: at an LF together with
// the CRs right before it, or, in bytes without any LF, at each CR.
class RawLines {
 public:
  explicit RawLines(std::span<const std::uint8_t> bytes);
  // The next line without its line end; false when none is left. The last line of the bytes
  // counts only when it ends in a line end or `last_line_complete`.
  bool next(std::span<const std::uint8_t>& line, bool last_line_complete = true);
  // Whether a line ended in more than one CR before its LF.
  bool saw_doubled_line_end() const { return doubled_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool cr_ends_line_;
  bool doubled_ = false;
};

// The prefix a reply gave a quoted line: the run of ">", "|" and blanks that begins it, up to and
// including its last blank; empty when there is none (a line of the format holds no blank before
// its text, so it never begins with such a prefix).
std::string_view quote_prefix_of(std::span<const std::uint8_t> line);

// How the undoer treats lines shorter than a line of the format.
enum class Joining : std::uint8_t {
  NONE,      // every line goes out as it is
  BY_CHECK,  // two pieces are joined when the joined line matches its check (detection)
  AT_WIDTH,  // as BY_CHECK, and a piece of the wrap width with the piece after it when their
             // length is a damaged line's, so that the repairs can judge it (the undoing)
};

// Undoes the steps of `path` on each raw line it is fed: the quote prefix is removed, quoted-
// printable decoded (soft line breaks join lines), UTF-8 converted back to the set's bytes, and
// pieces of split lines joined. Lines go out to a sink called as sink(bytes, count, joined_width)
// with the line (without its newline) and the length of its first piece when it was joined (0
// otherwise). Per line it copies into buffers it keeps, which grow to the longest line and stay.
class LineUndoer {
 public:
  // `decoder` must be the decoder of path.char_set when the path has one.
  LineUndoer(const MailPath& path, const CharSetDecoder* decoder, Joining joining);

  template <class Sink>
  void feed(std::span<const std::uint8_t> raw, Sink&& sink) {
    if (!prefix_.empty()) raw = without_prefix(raw);
    std::span<const std::uint8_t> line = raw;
    if (quoted_printable_) {
      if (!decode_quoted(raw)) return;  // a soft line break: the next raw line continues it
      line = pending_;
    }
    if (decoder_ != nullptr && !join_before_decoding_) line = decode_char_set(line);
    pieces(line, sink);
    pending_.clear();
  }

  // The end of the file: a piece still held goes out, and so does a line that a soft line
  // break left open.
  template <class Sink>
  void finish(Sink&& sink) {
    if (quoted_printable_ && open_line_) {
      decode_joined();
      std::span<const std::uint8_t> line = pending_;
      if (decoder_ != nullptr && !join_before_decoding_) line = decode_char_set(line);
      pieces(line, sink);
      pending_.clear();
    }
    if (holding_) emit(held_, 0, sink);
    holding_ = false;
  }

 private:
  std::span<const std::uint8_t> without_prefix(std::span<const std::uint8_t> raw) const;
  bool decode_quoted(std::span<const std::uint8_t> raw);
  void decode_joined();
  std::span<const std::uint8_t> decode_char_set(std::span<const std::uint8_t> line);
  bool joins(std::span<const std::uint8_t> next);

  // The wrap stage: a line shorter than a line of the format waits for the next one. When the
  // pieces are joined before decoding, their lengths and checks are those of the decoded text.
  template <class Sink>
  void pieces(std::span<const std::uint8_t> line, Sink& sink) {
    if (joining_ == Joining::NONE) {
      emit(line, 0, sink);
      return;
    }
    if (holding_) {
      holding_ = false;
      // A piece about as long as the first that leaves the line short still is the middle of a
      // line cut in three or more: lines of UTF-8 grow to twice their characters and more (a
      // tab or a backspace makes a piece of a wrap at a fixed column a little longer or shorter).
      const bool full_piece = first_piece_ >= MIN_WRAP_WIDTH &&
                              line.size() + NEAR_WIDTH >= first_piece_ &&
                              line.size() <= first_piece_ + NEAR_WIDTH;
      if (full_piece && held_.size() + line.size() <= MAX_HELD) {
        held_.insert(held_.end(), line.begin(), line.end());
        // A line whose last character is cut goes on in the next piece whatever its length.
        if (sent_length(held_) < SENT_LINE_CHARS ||
            (join_before_decoding_ && ends_inside_sequence(held_))) {
          holding_ = true;
          return;
        }
        held_.resize(held_.size() - line.size());
      }
      if (joins(line)) {
        held_.insert(held_.end(), line.begin(), line.end());
        emit(held_, static_cast<int>(first_piece_), sink);
        return;
      }
      emit(held_, 0, sink);
    }
    if (!line.empty() && sent_length(line) < SENT_LINE_CHARS) {
      held_.assign(line.begin(), line.end());
      first_piece_ = line.size();
      holding_ = true;
      return;
    }
    emit(line, 0, sink);
  }

  template <class Sink>
  void emit(std::span<const std::uint8_t> line, int joined_width, Sink& sink) {
    if (join_before_decoding_) line = decode_char_set(line);
    sink(line.data(), line.size(), joined_width);
  }
  std::size_t sent_length(std::span<const std::uint8_t> line) {
    return join_before_decoding_ ? decode_char_set(line).size() : line.size();
  }

  std::string prefix_;
  std::string bare_prefix_;  // the prefix without its final blanks: a quoted empty line
  bool quoted_printable_;
  const CharSetDecoder* decoder_;
  Joining joining_;
  int wrap_width_;
  bool join_before_decoding_;          // the lines were wrapped after their conversion to UTF-8
  std::vector<std::uint8_t> joined_;   // quoted-printable lines joined by soft line breaks
  bool open_line_ = false;             // a soft line break left the joined line open
  std::vector<std::uint8_t> pending_;  // the joined line decoded
  std::vector<std::uint8_t> decoded_;  // a line converted back from UTF-8
  std::vector<std::uint8_t> held_;     // pieces waiting for the piece after them
  std::size_t first_piece_ = 0;        // the length of the first of them
  // Pieces of a line held at most: three bytes of UTF-8 for each character of a line.
  static constexpr std::size_t MAX_HELD = 3 * SENT_LINE_CHARS;
  static constexpr std::size_t NEAR_WIDTH = 8;
  static constexpr std::size_t MIN_WRAP_WIDTH = 20;  // a first piece of a wrapped line at least
  std::vector<std::uint8_t> joined_pieces_;  // a piece and the piece after it, joined to try
  bool holding_ = false;
};

// The buffers that undoing a file works in, kept from file to file: they grow to what the
// largest file needs and stay, so that later files are undone without allocating.
struct UndoBuffers {
  std::vector<std::uint8_t> stages[2];
};

// The text of `bytes` (a whole file) undone as `path` says: the lines that LineUndoer gives,
// line by line, with line ends that the line reader reads as they are read there. A byte-order
// mark before the first line is passed over. The text lies in `buffers` (or is `bytes` itself
// when nothing rewrites lines) until they are used again.
std::span<const std::uint8_t> undo_file(std::span<const std::uint8_t> bytes, const MailPath& path,
                                        const CharSetDecoder* decoder, UndoBuffers& buffers);

}  // namespace korvex::mailpath
