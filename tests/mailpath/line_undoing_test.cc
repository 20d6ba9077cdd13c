// The steps of undoing on lines: the line ends the line reader reads, quote prefixes, the joining
// of pieces (by their check, and at the wrap width for damaged lines), line ends that
// quoted-printable encodes, and a whole file undone step by step as the undoer undoes it line by
// line.
#include "mailpath/line_undoing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailpath/mail_part.h"
#include "mailpath/path_detection.h"
#include "support/mail_transforms.h"

namespace korvex::mailpath {
namespace {

using testing::bytes_of;
using testing::EncodedLineEnd;
using testing::lines_read;
using testing::part_text;
using testing::quoted_printable_of_line_ends;

std::vector<std::string> raw_lines(const std::string& text, bool* doubled = nullptr) {
  RawLines lines(bytes_of(text));
  std::vector<std::string> out;
  for (std::span<const std::uint8_t> line; lines.next(line);)
    out.emplace_back(line.begin(), line.end());
  if (doubled != nullptr) *doubled = lines.saw_doubled_line_end();
  return out;
}

TEST(RawLines, EndAsTheLineReaderEndsThem) {
  const std::string text = "a\r\nb\nc\r\r\nd\re\n\nlast";
  bool doubled = false;
  EXPECT_EQ(raw_lines(text, &doubled),
            (std::vector<std::string>{"a", "b", "c", "d\re", "", "last"}));
  EXPECT_TRUE(doubled);
  EXPECT_EQ(lines_read(text), raw_lines(text));
  EXPECT_EQ(raw_lines("a\rb\r"), (std::vector<std::string>{"a", "b"}));  // no LF: CR ends lines
  raw_lines("a\r\nb\r\n", &doubled);
  EXPECT_FALSE(doubled);
}

TEST(QuotePrefix, IsTheRunOfQuoteCharactersUpToItsLastBlank) {
  auto prefix = [](const std::string& line) {
    return std::string(quote_prefix_of(bytes_of(line)));
  };
  EXPECT_EQ(prefix("> abc"), "> ");
  EXPECT_EQ(prefix(">> abc"), ">> ");
  EXPECT_EQ(prefix("> > abc"), "> > ");
  EXPECT_EQ(prefix("| abc"), "| ");
  EXPECT_EQ(prefix("> >abc"), "> ");  // a line of the format may begin with ">"
  EXPECT_EQ(prefix(">abc"), "");
  EXPECT_EQ(prefix("   abc"), "");
  EXPECT_EQ(prefix(""), "");
}

// What an undoer gives for the raw lines, each with its joined width.
struct Out {
  std::string line;
  int joined_width;
  bool operator==(const Out&) const = default;
};
void PrintTo(const Out& o, std::ostream* out) {
  *out << o.line.size() << " characters, joined at " << o.joined_width;
}

std::vector<Out> undone(const std::vector<std::string>& raw, const MailPath& path,
                        Joining joining) {
  LineUndoer undoer(path, nullptr, joining);
  std::vector<Out> out;
  auto sink = [&out](const std::uint8_t* line, std::size_t count, int width) {
    out.push_back({std::string(reinterpret_cast<const char*>(line), count), width});
  };
  for (const std::string& line : raw) undoer.feed(bytes_of(line), sink);
  undoer.finish(sink);
  return out;
}

// Two data lines of the format, without line ends.
std::vector<std::string> two_lines() {
  const std::vector<std::string> lines = lines_read(part_text(3));
  return {lines[1], lines[2]};
}

TEST(Joining, PiecesAreJoinedWhereTheJoinedLineMatchesItsCheck) {
  const std::vector<std::string> sent = two_lines();
  const std::vector<std::string> pieces = {sent[0].substr(0, 72), sent[0].substr(72), "junk",
                                           sent[1].substr(0, 40), sent[1].substr(40)};
  EXPECT_EQ(undone(pieces, MailPath{}, Joining::BY_CHECK),
            (std::vector<Out>{{sent[0], 72}, {"junk", 0}, {sent[1], 40}}));
  EXPECT_EQ(undone(pieces, MailPath{}, Joining::NONE).size(), pieces.size());
}

// At the wrap width a piece is joined with the next one when together they are as long as a line
// that lost or gained a character, so that the repairs can work on it; an empty line, a whole
// line or pieces of another width stay apart.
TEST(Joining, AtTheWrapWidthDamagedLinesAreJoinedForTheRepairs) {
  const std::vector<std::string> sent = two_lines();
  std::string lost = sent[0];
  lost.erase(75, 1);
  std::string gained = sent[1];
  gained.insert(3, "x");
  MailPath path;
  path.wrap_width = 72;
  const std::vector<std::string> pieces = {lost.substr(0, 72),    lost.substr(72),      "",
                                           gained.substr(0, 72),  gained.substr(72),    sent[0],
                                           sent[1].substr(0, 70), sent[1].substr(70, 8)};
  EXPECT_EQ(undone(pieces, path, Joining::AT_WIDTH),
            (std::vector<Out>{{lost, 72},
                              {"", 0},
                              {gained, 72},
                              {sent[0], 0},
                              {sent[1].substr(0, 70), 0},
                              {sent[1].substr(70, 8), 0}}));
  EXPECT_EQ(undone(pieces, path, Joining::BY_CHECK).size(), pieces.size());
}

TEST(LineUndoer, RemovesTheQuotePrefixAndKeepsOtherLines) {
  MailPath path;
  path.quote_prefix = "> ";
  EXPECT_EQ(undone({"> a", ">", "> ", "b", ">> c"}, path, Joining::NONE),
            (std::vector<Out>{{"a", 0}, {"", 0}, {"", 0}, {"b", 0}, {">> c", 0}}));
}

// Mail clients that encode the CR LF of a part's lines write "=0D" before each line break (mutt)
// or "=0D=0A" and a soft line break (s-nail), which may fall between the two escapes. The decoded
// line ends end the lines, as the line reader ends them in the text undone whole; a CR inside a
// line stays.
TEST(LineUndoer, DecodedLineEndsEndTheLines) {
  struct Case {
    std::vector<std::string> raw;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"a=0D", "b=3D=0D=0D", "c"}, {"a", "b=", "c"}},
      {{"a=0D=0A=", "b=0D=", "=0A=", "c=0D=0A=", ""}, {"a", "b", "c", ""}},
      {{"a=0D=0A=", "b=0D=0A="}, {"a", "b"}},  // the file ends in a soft line break
      {{"a=0D=0A", "b=0Ac=0Dd"}, {"a", "", "b", "c\rd"}},
  };
  MailPath path;
  path.quoted_printable = true;
  for (const Case& c : cases) {
    std::vector<Out> expected;
    for (const std::string& line : c.lines) expected.push_back({line, 0});
    EXPECT_EQ(undone(c.raw, path, Joining::NONE), expected) << ::testing::PrintToString(c.raw);
    std::string text;
    for (const std::string& raw : c.raw) text += raw + "\n";
    UndoBuffers buffers;
    const std::span<const std::uint8_t> whole = undo_file(bytes_of(text), path, nullptr, buffers);
    EXPECT_EQ(lines_read(std::string(whole.begin(), whole.end())), c.lines)
        << ::testing::PrintToString(text);
  }
}

// Whole files undone step by step give the lines that the undoer gives line by line: every
// combination of steps, on parts with lost, gained and altered characters and lost lines.
TEST(UndoFile, GivesTheLinesOfTheUndoerLineByLine) {
  CharSetDecoders decoders;
  support::Rng rng(17);
  for (int round = 0; round < 64; ++round) {
    MailPath path;
    path.byte_order_mark = (round & 1) != 0;
    path.quote_prefix = (round & 2) != 0 ? "> " : "";
    path.quoted_printable = (round & 4) != 0;
    if ((round & 8) != 0) path.char_set = CHAR_SETS[rng.below(CHAR_SETS.size())];
    path.wrap_width = (round & 16) != 0 ? 72 : 0;
    std::string text = part_text(30, 40, 0, static_cast<std::uint64_t>(round));
    for (int hit = 0; hit < 12; ++hit) {
      const std::size_t at = rng.below(text.size());
      switch (rng.below(3)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text.insert(at, 1, static_cast<char>(rng.byte()));
          break;
        default:
          text[at] = static_cast<char>(rng.byte());
      }
    }
    if (path.char_set) text = support::to_utf8(text, iconv_name(*path.char_set));
    if (path.quoted_printable) text = support::quoted_printable(text);
    if (path.wrap_width > 0) text = support::folded(text, path.wrap_width);
    if (!path.quote_prefix.empty()) text = support::quoted(text, path.quote_prefix);
    if ((round & 32) != 0) text = support::with_doubled_line_ends(text);
    if (path.byte_order_mark) text = support::with_byte_order_mark(text);

    const CharSetDecoder* decoder = path.char_set ? decoders.get(*path.char_set) : nullptr;
    UndoBuffers buffers;
    const std::span<const std::uint8_t> whole = undo_file(bytes_of(text), path, decoder, buffers);
    std::vector<std::string> expected;
    LineUndoer undoer(path, decoder, path.wrap_width > 0 ? Joining::AT_WIDTH : Joining::NONE);
    auto sink = [&expected](const std::uint8_t* line, std::size_t count, int) {
      expected.emplace_back(reinterpret_cast<const char*>(line), count);
    };
    RawLines lines(bytes_of(text).subspan(path.byte_order_mark ? BYTE_ORDER_MARK.size() : 0));
    for (std::span<const std::uint8_t> raw; lines.next(raw);) undoer.feed(raw, sink);
    undoer.finish(sink);
    ASSERT_EQ(lines_read(std::string(whole.begin(), whole.end())), expected)
        << "round " << round << ": " << describe_undone(path);
  }
}

// The lines that an undoer of `path` gives for `text`, line by line.
std::vector<std::string> undoer_lines(const std::string& text, const MailPath& path,
                                      const CharSetDecoder* decoder) {
  std::vector<std::string> lines;
  LineUndoer undoer(path, decoder, path.wrap_width > 0 ? Joining::AT_WIDTH : Joining::NONE);
  auto sink = [&lines](const std::uint8_t* line, std::size_t count, int) {
    lines.emplace_back(reinterpret_cast<const char*>(line), count);
  };
  RawLines raw_lines(bytes_of(text).subspan(path.byte_order_mark ? BYTE_ORDER_MARK.size() : 0));
  for (std::span<const std::uint8_t> raw; raw_lines.next(raw);) undoer.feed(raw, sink);
  undoer.finish(sink);
  return lines;
}

// Both ways of encoding the line end, alone and with the steps a mail path adds to them (UTF-8 of
// a set before the encoding, a quote prefix and a byte-order mark before the raw lines): a part
// undone whole gives its lines as sent, and one with lost, gained and altered characters the
// lines that the undoer gives line by line.
TEST(UndoFile, QuotedPrintableOfTheLineEndGivesTheLinesAsSent) {
  CharSetDecoders decoders;
  support::Rng rng(29);
  for (const EncodedLineEnd form :
       {EncodedLineEnd::BEFORE_LINE_BREAK, EncodedLineEnd::BEFORE_SOFT_BREAK}) {
    for (int round = 0; round < 16; ++round) {
      MailPath path;
      path.quoted_printable = true;
      path.byte_order_mark = (round & 1) != 0;
      path.quote_prefix = (round & 2) != 0 ? "> " : "";
      if ((round & 4) != 0) path.char_set = CHAR_SETS[rng.below(CHAR_SETS.size())];
      const bool damaged = (round & 8) != 0;
      const std::string part = part_text(30, 40, 0, static_cast<std::uint64_t>(round));
      std::string text = part;
      for (int hit = 0; damaged && hit < 12; ++hit) {
        const std::size_t at = rng.below(text.size());
        switch (rng.below(3)) {
          case 0:
            text.erase(at, 1);
            break;
          case 1:
            text.insert(at, 1, static_cast<char>(rng.byte()));
            break;
          default:
            text[at] = static_cast<char>(rng.byte());
        }
      }
      if (path.char_set) text = support::to_utf8(text, iconv_name(*path.char_set));
      text = quoted_printable_of_line_ends(text, form);
      if (!path.quote_prefix.empty()) text = support::quoted(text, path.quote_prefix);
      if (path.byte_order_mark) text = support::with_byte_order_mark(text);

      const CharSetDecoder* decoder = path.char_set ? decoders.get(*path.char_set) : nullptr;
      UndoBuffers buffers;
      const std::span<const std::uint8_t> whole = undo_file(bytes_of(text), path, decoder, buffers);
      const std::vector<std::string> lines = lines_read(std::string(whole.begin(), whole.end()));
      const std::string name =
          std::string(form == EncodedLineEnd::BEFORE_LINE_BREAK ? "=0D" : "=0D=0A=") + ", round " +
          std::to_string(round) + ": " + describe_undone(path);
      EXPECT_EQ(lines, undoer_lines(text, path, decoder)) << name;
      if (!damaged) {
        EXPECT_EQ(lines, lines_read(part)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace korvex::mailpath
