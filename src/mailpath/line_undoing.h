// Undoing a mail path line by line: the raw lines of a file go in, the lines as they were sent
// come out. Detection runs it on the first lines of a file, the undoing on all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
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

// The steps of LineUndoer, each a record of its own with the buffers it keeps; each buffer grows
// to the longest line and stays.

// The quote prefix taken off the lines that begin with it; a line without it stays as it is.
class QuotePrefix {
 public:
  explicit QuotePrefix(const std::string& prefix);
  std::span<const std::uint8_t> strip(std::span<const std::uint8_t> raw) const {
    if (prefix_.empty()) return raw;
    const auto begins = [&raw](const std::string& text) {
      return raw.size() >= text.size() && std::memcmp(raw.data(), text.data(), text.size()) == 0;
    };
    if (begins(prefix_)) return raw.subspan(prefix_.size());
    // A quoted empty line often lost the blank at its end.
    if (raw.size() == bare_prefix_.size() && begins(bare_prefix_)) return raw.subspan(raw.size());
    return raw;
  }

 private:
  std::string prefix_;
  std::string bare_prefix_;  // the prefix without its final blanks: a quoted empty line
};

// Quoted-printable lines joined at their soft line breaks ("=" at the end of a line), each
// joined line decoded as a whole, as the text of a file is, and split again where its decoded
// bytes end a line: mail clients that encode the CR LF of a part's lines write "=0D" before each
// line break, or "=0D=0A" and a soft line break, so that the line end is a decoded one.
class SoftLineBreaks {
 public:
  // Takes the next raw line; true when it ends a line, whose decoded lines next_line() then
  // gives, false when it ends in a soft line break and the next raw line continues it.
  bool add(std::span<const std::uint8_t> raw);
  // Whether a soft line break left a line open; close() decodes it, at the end of the file.
  bool open() const { return open_; }
  void close();
  // The next decoded line, as the line reader reads the decoded text: it ends at a decoded LF,
  // the last one at the raw line end, each without the CRs before it; at the end of the file the
  // last keeps its CRs and is a line only when it holds any byte. False when none is left.
  bool next_line(std::span<const std::uint8_t>& line);

 private:
  void decode(bool at_line_end);

  std::vector<std::uint8_t> joined_;   // the lines joined so far
  bool open_ = false;                  // a soft line break left the joined line open
  std::vector<std::uint8_t> decoded_;  // the joined line decoded
  std::size_t next_ = 0;               // where its next line begins
  bool lines_left_ = false;            // next_line() has lines to give
  bool at_line_end_ = false;           // a raw line end follows the decoded bytes
};

// Lines of UTF-8 converted back to the bytes of their set; without a decoder, none are.
class CharSetStep {
 public:
  explicit CharSetStep(const CharSetDecoder* decoder) : decoder_(decoder) {}
  bool converts() const { return decoder_ != nullptr; }
  // The line converted, until the next call; converts() must be true.
  std::span<const std::uint8_t> convert(std::span<const std::uint8_t> line);

 private:
  const CharSetDecoder* decoder_;
  std::vector<std::uint8_t> converted_;
};

// The wrap stage: a line shorter than a line of the format waits for the next one, and pieces
// are joined as `joining` says. When the lines were wrapped after their conversion to UTF-8,
// `after_joining` converts the joined pieces back, and their lengths and checks are those of the
// converted text. Lines go out to a sink as LineUndoer's do.
class PieceJoiner {
 public:
  PieceJoiner(Joining joining, int wrap_width, const CharSetDecoder* after_joining)
      : joining_(joining), wrap_width_(wrap_width), after_joining_(after_joining) {}

  template <class Sink>
  void add(std::span<const std::uint8_t> line, Sink& sink) {
    if (joining_ == Joining::NONE) {
      emit(line, 0, sink);
      return;
    }
    if (holding_) {
      holding_ = false;
      if (goes_on(line)) {
        holding_ = true;
        return;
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

  // The end of the file: a piece still held goes out.
  template <class Sink>
  void finish(Sink& sink) {
    if (holding_) emit(held_, 0, sink);
    holding_ = false;
  }

 private:
  // Whether `line` is the middle piece of a line cut in three or more: it joins the held pieces,
  // and the line goes on in the next piece. Otherwise the held pieces stay as they were.
  bool goes_on(std::span<const std::uint8_t> line);
  // Whether the held pieces and `next` make one line, as `joining` judges it.
  bool joins(std::span<const std::uint8_t> next);

  template <class Sink>
  void emit(std::span<const std::uint8_t> line, int joined_width, Sink& sink) {
    if (after_joining_.converts()) line = after_joining_.convert(line);
    sink(line.data(), line.size(), joined_width);
  }
  std::size_t sent_length(std::span<const std::uint8_t> line) {
    return after_joining_.converts() ? after_joining_.convert(line).size() : line.size();
  }

  Joining joining_;
  int wrap_width_;
  CharSetStep after_joining_;
  std::vector<std::uint8_t> held_;  // pieces waiting for the piece after them
  std::size_t first_piece_ = 0;     // the length of the first of them
  bool holding_ = false;
  std::vector<std::uint8_t> joined_pieces_;  // a piece and the piece after it, joined to try
};

// Undoes the steps of `path` on each raw line it is fed: the quote prefix is removed, quoted-
// printable decoded (soft line breaks join lines, decoded line ends split them), UTF-8 converted
// back to the set's bytes, and pieces of split lines joined. Lines go out to a sink called as
// sink(bytes, count, joined_width) with the line (without its newline) and the length of its first
// piece when it was joined (0 otherwise). Per line it copies into buffers it keeps, which grow to
// the longest line and stay.
class LineUndoer {
 public:
  // `decoder` must be the decoder of path.char_set when the path has one.
  LineUndoer(const MailPath& path, const CharSetDecoder* decoder, Joining joining);

  template <class Sink>
  void feed(std::span<const std::uint8_t> raw, Sink&& sink) {
    std::span<const std::uint8_t> line = prefix_.strip(raw);
    if (!quoted_printable_) {
      to_pieces(line, sink);
      return;
    }
    if (!soft_breaks_.add(line)) return;  // the next raw line continues it
    decoded_lines_to_pieces(sink);
  }

  // The end of the file: a line that a soft line break left open goes out, and so does a piece
  // still held.
  template <class Sink>
  void finish(Sink&& sink) {
    if (quoted_printable_ && soft_breaks_.open()) {
      soft_breaks_.close();
      decoded_lines_to_pieces(sink);
    }
    pieces_.finish(sink);
  }

 private:
  // A line with quoted-printable undone, converted back and handed to the joining of pieces.
  template <class Sink>
  void to_pieces(std::span<const std::uint8_t> line, Sink& sink) {
    if (before_joining_.converts()) line = before_joining_.convert(line);
    pieces_.add(line, sink);
  }
  template <class Sink>
  void decoded_lines_to_pieces(Sink& sink) {
    for (std::span<const std::uint8_t> line; soft_breaks_.next_line(line);) to_pieces(line, sink);
  }

  QuotePrefix prefix_;
  bool quoted_printable_;
  SoftLineBreaks soft_breaks_;
  CharSetStep before_joining_;  // the lines were wrapped before their conversion to UTF-8
  PieceJoiner pieces_;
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
