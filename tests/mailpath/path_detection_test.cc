// Detection of a mail path from the first lines of a file: each transformation alone and in the
// combinations gateways make, with channel damage, after a long mail header; files as sent and
// 8-bit damage are never taken for a transformation; the faults a 7-bit path and a foreign
// character set leave.
#include "mailpath/path_detection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mailpath/mail_part.h"
#include "support/mail_transforms.h"

namespace korvex::mailpath {
namespace {

using testing::bytes_of;
using testing::EncodedLineEnd;
using testing::part_text;
using testing::quoted_printable_of_line_ends;

MailPath path_of(std::function<void(MailPath&)> set) {
  MailPath path;
  set(path);
  return path;
}

// The 43 lines of a mail header before `text`.
std::string with_mail_header(const std::string& text) {
  std::string header;
  for (int k = 0; k < 40; ++k) header += "Received: from relay" + std::to_string(k) + "\r\n";
  return header + "Subject: REPORT.L01\r\n\r\n" + text;
}

// Every `every_nth_line`th line of the part (from the first data line on) with one character
// lost; with `mail_header`, the 43 lines of a mail header before the part.
std::string damaged(std::string text, int every_nth_line, bool mail_header = false) {
  std::string out;
  std::size_t at = 0;
  for (int line = 0; at < text.size(); ++line) {
    const std::size_t end = text.find('\n', at) + 1;
    std::string piece = text.substr(at, end - at);
    if (line > 0 && line % every_nth_line == 0 && piece.size() > 70) piece.erase(10 + line % 50, 1);
    out += piece;
    at = end;
  }
  return mail_header ? with_mail_header(out) : out;
}

struct DetectionCase {
  const char* name;
  std::function<std::string(const std::string&)> transform;
  MailPath path;
};

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.name; }

const DetectionCase DETECTION_CASES[] = {
    {"AsSent", [](const std::string& t) { return t; }, {}},
    {"ByteOrderMark", support::with_byte_order_mark,
     path_of([](MailPath& p) { p.byte_order_mark = true; })},
    {"DoubledLineEnds", support::with_doubled_line_ends,
     path_of([](MailPath& p) { p.doubled_line_ends = true; })},
    {"Latin1", [](const std::string& t) { return support::to_utf8(t, "ISO-8859-1"); },
     path_of([](MailPath& p) { p.char_set = CharSet::LATIN_1; })},
    {"Windows1252", [](const std::string& t) { return support::to_utf8(t, "CP1252"); },
     path_of([](MailPath& p) { p.char_set = CharSet::WINDOWS_1252; })},
    {"Cp437", [](const std::string& t) { return support::to_utf8(t, "CP437"); },
     path_of([](MailPath& p) { p.char_set = CharSet::CP437; })},
    {"Cp850", [](const std::string& t) { return support::to_utf8(t, "CP850"); },
     path_of([](MailPath& p) { p.char_set = CharSet::CP850; })},
    {"QuotedPrintable", support::quoted_printable,
     path_of([](MailPath& p) { p.quoted_printable = true; })},
    {"Quoted", [](const std::string& t) { return support::quoted(t, "> "); },
     path_of([](MailPath& p) { p.quote_prefix = "> "; })},
    {"QuotedTwice", [](const std::string& t) { return support::quoted(t, ">> "); },
     path_of([](MailPath& p) { p.quote_prefix = ">> "; })},
    {"QuotedWithBar", [](const std::string& t) { return support::quoted(t, "| "); },
     path_of([](MailPath& p) { p.quote_prefix = "| "; })},
    {"WrappedAt72", [](const std::string& t) { return support::folded(t, 72); },
     path_of([](MailPath& p) { p.wrap_width = 72; })},
    {"WrappedAt76", [](const std::string& t) { return support::folded(t, 76); },
     path_of([](MailPath& p) { p.wrap_width = 76; })},
    {"WrappedAt78", [](const std::string& t) { return support::folded(t, 78); },
     path_of([](MailPath& p) { p.wrap_width = 78; })},
    // A mail client that takes the text for Windows-1252, converts it to UTF-8 and sends it
    // quoted-printable; a reply that quotes what a gateway converted.
    {"Windows1252ThenQuotedPrintable",
     [](const std::string& t) { return support::quoted_printable(support::to_utf8(t, "CP1252")); },
     path_of([](MailPath& p) {
       p.quoted_printable = true;
       p.char_set = CharSet::WINDOWS_1252;
     })},
    {"Cp437ThenQuoted",
     [](const std::string& t) { return support::quoted(support::to_utf8(t, "CP437"), "> "); },
     path_of([](MailPath& p) {
       p.quote_prefix = "> ";
       p.char_set = CharSet::CP437;
     })},
    {"Latin1WithLostCharactersAfterAMailHeader",
     [](const std::string& t) { return support::to_utf8(damaged(t, 3, true), "ISO-8859-1"); },
     path_of([](MailPath& p) { p.char_set = CharSet::LATIN_1; })},
    {"QuotedPrintableWithByteOrderMark",
     [](const std::string& t) {
       return support::with_byte_order_mark(support::quoted_printable(t));
     },
     path_of([](MailPath& p) {
       p.byte_order_mark = true;
       p.quoted_printable = true;
     })},
    // Quoted-printable that encodes the line end: mutt with allow_8bit=no, s-nail, s-nail in a
    // Latin-1 terminal converting to UTF-8, and a mail of channel damage after its header.
    {"QuotedPrintableOfLineEndsBeforeLineBreaks",
     [](const std::string& t) {
       return quoted_printable_of_line_ends(t, EncodedLineEnd::BEFORE_LINE_BREAK);
     },
     path_of([](MailPath& p) { p.quoted_printable = true; })},
    {"QuotedPrintableOfLineEndsBeforeSoftBreaks",
     [](const std::string& t) {
       return quoted_printable_of_line_ends(t, EncodedLineEnd::BEFORE_SOFT_BREAK);
     },
     path_of([](MailPath& p) { p.quoted_printable = true; })},
    {"Latin1ThenQuotedPrintableOfLineEnds",
     [](const std::string& t) {
       return quoted_printable_of_line_ends(support::to_utf8(t, "ISO-8859-1"),
                                            EncodedLineEnd::BEFORE_SOFT_BREAK);
     },
     path_of([](MailPath& p) {
       p.quoted_printable = true;
       p.char_set = CharSet::LATIN_1;
     })},
    {"QuotedPrintableOfLineEndsWithLostCharactersAfterAMailHeader",
     [](const std::string& t) {
       return with_mail_header(
           quoted_printable_of_line_ends(damaged(t, 3), EncodedLineEnd::BEFORE_SOFT_BREAK));
     },
     path_of([](MailPath& p) { p.quoted_printable = true; })},
    // A reply quoted before its encoding, as mutt sends it: the prefix begins the first raw line
    // Quoted, then wrapped: about half the lines carry the prefix. Pieces that end in "=" (here
    // the second piece of every fourth line, which gained it) do not make the prefixed pieces
    // after them uncounted.
    {"QuotedThenWrappedWithPiecesEndingInEquals",
     [](const std::string& t) {
       const std::string text = support::folded(support::quoted(t, "> "), 76);
       std::string out;
       int line = 0;
       for (std::size_t at = 0; at < text.size();) {
         const std::size_t end = text.find('\n', at);
         if (end == std::string::npos) return out + text.substr(at);
         std::string piece = text.substr(at, end - at);
         const bool cr = !piece.empty() && piece.back() == '\r';
         if (cr) piece.pop_back();
         if (!piece.starts_with("> ") && ++line % 4 == 0) piece += "=";
         out += piece + (cr ? "\r\n" : "\n");
         at = end + 1;
       }
       return out;
     },
     path_of([](MailPath& p) {
       p.quote_prefix = "> ";
       p.wrap_width = 74;  // counted after the prefix
     })},
    // of each line only.
    {"QuotedThenQuotedPrintable",
     [](const std::string& t) { return support::quoted_printable(support::quoted(t, "> ")); },
     path_of([](MailPath& p) {
       p.quote_prefix = "> ";
       p.quoted_printable = true;
     })},
};

class DetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTest, TellsTheStepsFromTheLinesThatMatchTheirCheck) {
  const DetectionCase& c = GetParam();
  const std::string text = c.transform(part_text(60));
  CharSetDecoders decoders;
  const Detection detection = detect_mail_path(bytes_of(text), true, decoders);
  EXPECT_EQ(detection.path, c.path) << describe_undone(detection.path);
  EXPECT_EQ(detection.fault, PathFault::NONE);
  EXPECT_GE(detection.restored_lines, MIN_RESTORED_LINES);
}

INSTANTIATE_TEST_SUITE_P(MailPaths, DetectionTest, ::testing::ValuesIn(DETECTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The smallest part that holds a data line: header, line and trailer are enough.
TEST(Detection, TellsTheSetOfAPartOfOneLine) {
  const std::string text = support::to_utf8(part_text(1), "CP850");
  CharSetDecoders decoders;
  EXPECT_EQ(detect_mail_path(bytes_of(text), true, decoders).path.char_set, CharSet::CP850);
}

// Every data line with one byte added where the 8-bit lines hold one (a byte 0xC2 before one of
// 0x80 to 0xBF now and then restores a line when read as UTF-8 of Latin-1): channel damage, no
// mail path, however the lines are tried.
TEST(Detection, EightBitLinesWithAnAddedByteAreNotTakenForUtf8) {
  std::string text = part_text(200, 200);
  std::string out;
  support::Rng rng(5);
  std::size_t at = 0;
  for (int line = 0; at < text.size(); ++line) {
    const std::size_t end = text.find('\n', at) + 1;
    std::string piece = text.substr(at, end - at);
    if (line > 0 && piece.size() > 70) {
      const std::size_t column = rng.below(70);
      piece.insert(column, 1, rng.chance(0.3) ? '\xC2' : static_cast<char>(0x80 | rng.byte()));
    }
    out += piece;
    at = end;
  }
  CharSetDecoders decoders;
  const Detection detection = detect_mail_path(bytes_of(out), true, decoders);
  EXPECT_FALSE(detection.path.rewrites_lines()) << describe_undone(detection.path);
  EXPECT_EQ(detection.fault, PathFault::NONE);
}

TEST(Detection, ASevenBitPathIsNamedAndAForeignSetToo) {
  CharSetDecoders decoders;
  const std::string seven_bit = support::with_eighth_bit_cleared(part_text(60));
  const Detection cleared = detect_mail_path(bytes_of(seven_bit), true, decoders);
  EXPECT_FALSE(cleared.path.rewrites_lines());
  EXPECT_EQ(cleared.fault, PathFault::EIGHTH_BIT_CLEARED);

  const std::string cyrillic = support::to_utf8(part_text(60), "KOI8-R");
  const Detection foreign = detect_mail_path(bytes_of(cyrillic), true, decoders);
  EXPECT_FALSE(foreign.path.rewrites_lines());
  EXPECT_EQ(foreign.fault, PathFault::UNKNOWN_CHAR_SET);

  std::string prose;
  for (int k = 0; k < 100; ++k) prose += "Dear all, the report follows in the next mail.\r\n";
  const Detection nothing = detect_mail_path(bytes_of(prose), true, decoders);
  EXPECT_EQ(nothing.path, MailPath{});
  EXPECT_EQ(nothing.fault, PathFault::NONE);
}

// The part before went through CP437; this one came through Latin-1: the expected path restores
// too few lines to be taken, and the search finds the right one.
TEST(Detection, TheExpectedPathIsTakenOnlyWhenItRestoresTheLines) {
  CharSetDecoders decoders;
  MailPath expected;
  expected.char_set = CharSet::CP437;
  const std::string cp437 = support::to_utf8(part_text(60), "CP437");
  EXPECT_EQ(detect_mail_path(bytes_of(cp437), true, decoders, &expected).path, expected);
  const std::string latin1 = support::to_utf8(part_text(60), "ISO-8859-1");
  EXPECT_EQ(detect_mail_path(bytes_of(latin1), true, decoders, &expected).path.char_set,
            CharSet::LATIN_1);
}

TEST(ArrivedAsSent, NeedsTwoCompleteLinesThatMatchTheirCheck) {
  const std::string text = part_text(3);
  EXPECT_TRUE(arrived_as_sent(bytes_of(text)));
  const std::size_t second_line_end = text.find('\n', text.find('\n') + 1);
  EXPECT_TRUE(arrived_as_sent(bytes_of(text.substr(0, second_line_end + 1))));
  EXPECT_FALSE(arrived_as_sent(bytes_of(text.substr(0, second_line_end))));  // cut short
  EXPECT_FALSE(arrived_as_sent(bytes_of(support::quoted_printable(text))));
}

}  // namespace
}  // namespace korvex::mailpath
