// Decoding runs over damaged sources: restored bytes, requested ranges and the counters that the
// plain-text panel reports, for each rule of the reading of lines and of the decoding run.
#include "decoder/decode_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::Range;
using support::ReadPart;
using support::requested_ranges;
using support::TempDir;

// Builds small sequences of part files in memory, damages them, writes them into a temporary
// directory that becomes the current one, and decodes them in-process. Most tests are tables of
// cases: a function alters the Sequence or its layout before it is written, decode_here runs the
// job, and the outcome is compared with restored bytes or requested ranges and with the counters
// read from the panel. Later groups add a correction sequence, parts of a foreign encoding, merge
// runs, refusals and odd header values. Damage has to come before write, and the temporary
// directory before decode_here, which works on relative names.
constexpr int LINES = 60;  // REPORT.TXT: lines 0 to 59, the last one 67 bytes
constexpr int LINES_PER_PART = 25;
// 60 * 72 - 5 = 4315 bytes, so the last line carries 67 bytes and padding. A restored file must
// have exactly this length, which shows that the padding of the last line is cut off again.
// EARLIER_DATA takes its size from this string and therefore has to be defined after it.
const std::string DATA = support::sample_bytes(LINES * codec::PAYLOAD_BYTES - 5, 7);
// The lines per part that the header of every merge file gives.
constexpr int MERGE_LINES_PER_PART = 8160;

// The remaining fields keep the defaults of SequenceLayout. expect_restored reads the expected
// file stamp from here, so a test that writes another file_stamp into the primary cannot use that
// helper as it is.
SequenceLayout primary_layout() {
  SequenceLayout layout;
  layout.lines_per_part = LINES_PER_PART;
  return layout;
}

// Gives the parts the names REPORT.C01 and so on, which decode_here picks up as the second source.
// File name and file_stamp stay the same as the primary's, because sources that differ in them are
// refused; the creation stamp may differ.
SequenceLayout correction_layout() {
  SequenceLayout layout;
  layout.letter = 'C';
  layout.tag = "COR";
  layout.lines_per_part = LINES_PER_PART;
  layout.creation_stamp = 0x5A7D0000;
  return layout;
}

// Finds names that begin with a dot. The expectations use it to show that neither a successful nor
// a failed run leaves such a file behind.
bool has_hidden_file(const TempDir& dir) {
  for (const std::string& name : dir.names()) {
    if (name[0] == '.') return true;
  }
  return false;
}

// Restored: exact bytes, the date and time of the headers, no request file, no leftovers.
void expect_restored(const TempDir& dir, const DecodeOutcome& outcome,
                     const std::string& data = DATA) {
  EXPECT_FALSE(outcome.fatal) << outcome.err;
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), data);
  // The name is relative, so this looks into the current directory; it agrees with `dir` only
  // because the tests create their TempDir with MAKE_CURRENT.
  EXPECT_EQ(platform::file_dos_stamp("REPORT.TXT"), primary_layout().file_stamp);
  EXPECT_FALSE(dir.exists("REPORT.ERR"));
  EXPECT_FALSE(has_hidden_file(dir));
  // The blank line at the end belongs to the expected text, and the search accepts the message at
  // any place in the output, since the panel is printed before it.
  EXPECT_NE(outcome.out.find("   File 'REPORT.TXT' restored. No unrecoverable errors found.\n\n"),
            std::string::npos)
      << outcome.out;
}

// Not restored: a request file for `ranges`, no data file, exit code 1.
void expect_requested(const TempDir& dir, const DecodeOutcome& outcome,
                      const std::vector<Range>& ranges) {
  EXPECT_FALSE(outcome.fatal) << outcome.err;
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
  EXPECT_FALSE(has_hidden_file(dir));
  ASSERT_TRUE(dir.exists("REPORT.ERR"));
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), ranges);
  EXPECT_NE(outcome.err.find("\n'REPORT.TXT'  is not complete yet:  "), std::string::npos);
}

// Builds an expected panel from pairs of member pointer and value; counters not named stay 0. For
// {gaps, 1} and {skipped, 1} the result has those two at 1 and a total of 2.
PanelValues counts(std::initializer_list<std::pair<unsigned PanelValues::*, unsigned>> values) {
  PanelValues v;
  for (const auto& [field, value] : values) v.*field = value;
  // The total is derived, so a case need not state it and the panel's own total is checked against
  // the sum of the nine counters. For a wrapped counter the wrapped value goes into the sum:
  // 70,000 empty lines count as 4464, and with one skip the total is 4465.
  v.total = v.corruptions + v.gaps + v.skipped + v.repetitions + v.missing + v.duplicate +
            v.random + v.corrected + v.uncorrected;
  return v;
}

struct DamageCase {
  const char* name;
  // Runs on the freshly encoded sequence before it is written. Line numbers given to the Sequence
  // methods stay valid after earlier deletions and insertions, because lines are looked up by
  // number and not by position.
  std::function<void(Sequence&)> damage;
  PanelValues panel;
  std::vector<Range> requested;  // empty: the file is restored
};

using P = PanelValues;

// `count` copies of the raw line `raw` before data line `line`. A raw line ends in "\n", which
// the part file holds as CR LF: "\r\n" stands there as CR CR LF.
void insert_storm(Sequence& s, std::int64_t line, const std::string& raw, int count) {
  // Looks for the line number instead of an index, and inserts the whole block at once, so 70,000
  // lines cost one search and one shift. A second call for the same line puts its block after the
  // first one, directly before the data line.
  for (Part& part : s.parts()) {
    const auto at = std::find(part.numbers.begin(), part.numbers.end(), line);
    if (at == part.numbers.end()) continue;
    // The lines go in first because the position is computed from `at`, which the insertion into
    // `numbers` makes invalid. Both vectors must grow by `count` at the same place, or later
    // lookups would return the wrong text for a line number.
    part.lines.insert(part.lines.begin() + (at - part.numbers.begin()), count, raw);
    part.numbers.insert(at, count, -1);
    return;
  }
  // Reached only when no part holds the line. It marks the test as failed, since a storm that was
  // not inserted would leave the case testing undamaged input.
  ADD_FAILURE() << "no data line " << line;
}

// The reader takes long lines in pieces of 154 characters: 649 pieces make 99,946, and the
// remaining 54 with the newline form piece 650. That last piece is too short to be repaired into a
// line, so each piece counts as one corruption.
const std::string OVER_LONG_LINE = std::string(100000, 'y') + "\n";  // 650 pieces of no use
// Over 65,535 lines: the counter wraps as an unsigned 16-bit number.
constexpr int STORM_LINES = 70000;

const DamageCase DAMAGE_CASES[] = {
    {"Undamaged", [](Sequence&) {}, counts({}), {}},
    {"LostLine", [](Sequence& s) { s.drop_lines(7, 7); }, counts({{&P::gaps, 1}}), {{7, 8}}},
    {"LostLastLine",
     [](Sequence& s) { s.drop_lines(59, 59); },
     counts({{&P::gaps, 1}}),
     {{58, 59}}},
    {"LostStretchAcrossParts",
     [](Sequence& s) { s.drop_lines(20, 30); },
     counts({{&P::gaps, 1}}),
     {{20, 30}}},
    // Sequence value 40 in a part of 25 lines: no line of it.
    {"ForeignLineFarAhead",
     [](Sequence& s) { s.insert_before(8, data_line(DATA, 40, 40)); },
     counts({{&P::corruptions, 1}, {&P::skipped, 1}}),
     {}},
    // Sequence value 20 in the first part, line 45 of the third: taken, then passed over.
    {"ForeignLineAheadWithinThePart",
     [](Sequence& s) { s.insert_before(8, data_line(DATA, 45, 20)); },
     counts({{&P::skipped, 1}}),
     {}},
    {"RepeatedLine", [](Sequence& s) { s.repeat_lines(5, 5); }, counts({{&P::repetitions, 1}}), {}},
    {"RepeatedStretch",
     [](Sequence& s) { s.repeat_lines(10, 14); },
     counts({{&P::repetitions, 5}}),
     {}},
    {"InsertedLineOf78",
     // One character longer than a line without check characters, one shorter than a line that
     // lost one: no repair fits it.
     [](Sequence& s) { s.insert_before(12, std::string(codec::SHORT_LINE_LENGTH, 'x') + "\n"); },
     counts({{&P::corruptions, 1}, {&P::skipped, 1}}),
     {}},
    {"InsertedEmptyLine",
     [](Sequence& s) { s.insert_before(12, "\n"); },
     counts({{&P::corruptions, 1}, {&P::skipped, 1}}),
     {}},
    {"LineCutTo78",
     [](Sequence& s) {
       s.delete_char(12, 30);
       s.delete_char(12, 30);
     },
     counts({{&P::corruptions, 1}, {&P::skipped, 1}, {&P::gaps, 1}}),
     {{12, 13}}},
    {"LongLineReadInPieces",
     [](Sequence& s) { s.insert_before(15, std::string(200, 'y') + "\n"); },
     counts({{&P::corruptions, 2}, {&P::skipped, 1}}),
     {}},
    {"StormOfEmptyLines",
     [](Sequence& s) { insert_storm(s, 12, "\n", STORM_LINES); },
     counts({{&P::corruptions, STORM_LINES % 65536}, {&P::skipped, 1}}),
     {}},
    {"StormsOfShortAndOverLongLines",
     [](Sequence& s) {
       insert_storm(s, 12, "\n", 3000);
       insert_storm(s, 12, "\r\n", 2000);
       insert_storm(s, 12, "ab\n", 1000);
       insert_storm(s, 40, OVER_LONG_LINE, 2);
       insert_storm(s, 40, std::string(999, 'z') + "\n", 3);  // six pieces of 154 and one of 76
       insert_storm(s, 40, std::string(codec::CONTENT_COLUMNS - 1, 'x') + "\n", 500);
     },
     counts({{&P::corruptions, 6000 + 2 * 650 + 3 * 7 + 500}, {&P::skipped, 2}}),
     {}},
    {"EmptyLineBeforeEveryLine",
     [](Sequence& s) {
       for (std::int64_t line = 0; line < LINES; ++line) s.insert_before(line, "\n");
     },
     counts({{&P::corruptions, LINES}, {&P::skipped, LINES}}),
     {}},
    {"DataLineBehindAPieceOfJunk",
     [](Sequence& s) { s.line(12) = std::string(154, 'z') + s.line(12); },
     counts({{&P::corruptions, 1}, {&P::skipped, 1}}),
     {}},
    {"StormAtTheEndOfAPart",
     [](Sequence& s) {
       Part& part = s.part(0);
       part.lines.insert(part.lines.begin() + static_cast<long>(Sequence::trailer_index(part)),
                         4000, std::string("\n"));
       part.numbers.resize(part.lines.size(), -1);
     },
     counts({{&P::corruptions, 4000}, {&P::skipped, 1}}),
     {}},
    {"MissingByte", [](Sequence& s) { s.delete_char(3, 30); }, counts({{&P::missing, 1}}), {}},
    {"DuplicateByte",
     [](Sequence& s) { s.insert_char(4, 40, s.line(4)[40]); },
     counts({{&P::duplicate, 1}}),
     {}},
    {"RandomByte",
     [](Sequence& s) { s.insert_char(4, 41, '\x01'); },
     counts({{&P::random, 1}}),
     {}},
    {"BitError", [](Sequence& s) { s.flip_bits(6, 20, 0x5A); }, counts({{&P::corrected, 1}}), {}},
    {"LineWithoutCheckCharacters",
     [](Sequence& s) { s.line(9) = s.line(9).substr(0, codec::CONTENT_COLUMNS) + "\n"; },
     counts({}),
     {}},
    // Two characters after the check characters: the line before them matches its check, and
    // what follows it is removed.
    {"LineOf82",
     [](Sequence& s) { s.line(9).insert(codec::NEWLINE_COLUMN, "ab"); },
     counts({{&P::random, 1}}),
     {}},
    {"PartWithoutTrailer",
     [](Sequence& s) {
       auto& lines = s.part(0).lines;
       lines.resize(Sequence::trailer_index(s.part(0)));
       s.part(0).numbers.resize(lines.size());
     },
     counts({{&P::skipped, 1}}),
     {}},
    // The trailer is corrected through its check characters before it is looked at: it ends its
    // part, and the end lines after it are not read.
    {"DamagedTrailer",
     [](Sequence& s) {
       Part& part = s.part(0);
       part.lines[Sequence::trailer_index(part)][6] = 'x';
     },
     counts({{&P::corrected, 1}}),
     {}},
    {"MissingPartFile",
     [](Sequence& s) { s.parts().erase(s.parts().begin() + 1); },
     counts({{&P::gaps, 1}}),
     {{25, 49}}},
    {"SourceEndsEarly",
     [](Sequence& s) { s.parts().pop_back(); },
     counts({{&P::gaps, 1}}),
     {{50, 59}}},
    // A damaged header is repaired like a data line, so it does not cost its part (or, for the
    // first part, the whole run).
    {"FirstHeaderLostCharacter",
     [](Sequence& s) { s.part(0).lines[0].erase(30, 1); },
     counts({{&P::missing, 1}}),
     {}},
    {"FirstHeaderDoubledCharacter",
     [](Sequence& s) { s.part(0).lines[0].insert(6, 1, s.part(0).lines[0][6]); },
     counts({{&P::duplicate, 1}}),
     {}},
    // The header search that finds no header in REPORT.L02 leaves it at its first line: its
    // lines 25 to 49 are read as that part's, not numbered as REPORT.L01's, whose lost lines
    // they would fill.
    {"LaterHeaderLostAfterLostLines",
     [](Sequence& s) {
       s.drop_lines(20, 24);
       s.part(1).lines.erase(s.part(1).lines.begin());
       s.part(1).numbers.erase(s.part(1).numbers.begin());
     },
     counts({{&P::gaps, 1}}),
     {{20, 24}}},
    // The first part's header rebuilt from the second's: the part is read, or asked for.
    {"FirstHeaderLost", [](Sequence& s) { s.part(0).lines[0] = "lost\n"; }, counts({}), {}},
    {"FirstPartLost",
     [](Sequence& s) { s.parts().erase(s.parts().begin()); },
     counts({{&P::gaps, 1}, {&P::skipped, 1}}),
     {{0, 24}}},
    {"LaterHeaderAlteredCharacter",
     [](Sequence& s) { s.part(1).lines[0][40] ^= 0x21; },
     counts({{&P::corrected, 1}}),
     {}},
    {"FirstPartNotNumberOne",
     [](Sequence& s) {
       parts::PartHeader header = s.part(0).header;
       header.part_number = 2;
       s.set_header(0, header);
     },
     counts({{&P::skipped, 1}}),
     {}},
};

// The test library finds this by the type of its argument and prints the case by name in failure
// messages, where it would otherwise print the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

// Carries one case through the whole path: encode, damage, write, decode, then compare files and
// counters. The counters are checked for restored files too, since a repair that succeeds must
// still be reported.
TEST_P(DamageTest, RestoresOrRequestsAndCounts) {
  const DamageCase& c = GetParam();
  // Makes the new directory the current one. decode_here looks for the sources and writes the
  // table file under relative names, so this has to stand before it.
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  c.damage(primary);
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  if (c.requested.empty()) {
    expect_restored(dir, outcome);
  } else {
    expect_requested(dir, outcome, c.requested);
  }
  EXPECT_EQ(read_panel(outcome.out), c.panel) << outcome.out;
  // The default options describe a console that is not a terminal, and its output must then be
  // plain text without any cursor control.
  EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << "escape sequence without terminal";
}

// The generator turns each case name into the suffix of the test name. The names must therefore be
// unique within the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(SingleSource, DamageTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the panel as literal text, because read_panel looks only for labels and numbers and
// would accept another layout. One lost line and one inserted empty line make three counted
// errors: a corruption, a skip and a gap.
TEST(DecodeRunTest, PlainPanelShowsNamesLineValuesAndTotals) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.drop_lines(7, 7);
  primary.insert_before(12, "\n");
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  EXPECT_NE(outcome.out.find("Decoding from:   REPORT.L03        Line:    59  of    59\n"
                             "\n"
                             "\n Line Corruptions ..   1  Line Gaps .............   1"
                             "  Lines Skipped ....   1"
                             "\n Line Repetitions ..   0  Missing Bytes Inserted    0"
                             "  Duplicate Bytes ..   0"
                             "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   0"
                             "  Bit Errors Uncorr.   0"
                             "\n Errors Total ......   3\n\n"),
            std::string::npos)
      << outcome.out;
  // The panel comes before the final report.
  EXPECT_LT(outcome.out.find("Errors Total"), outcome.out.find("unrecoverable gap remains"));
}

// On a terminal the panel is written once and afterwards only single fields change, through cursor
// sequences. The test checks the order of these writes for one missing byte that is repaired.
TEST(DecodeRunTest, OnATerminalThePanelIsDrawnFirstAndUpdatedInPlace) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.delete_char(3, 30);
  primary.write(dir.path());
  DecodeOptions options;
  options.terminal = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  const std::string& out = outcome.out;
  EXPECT_EQ(out.find("Decoding from:   REPORT.L01        Line:     0  of\n"), 0u) << out;
  EXPECT_EQ(out.find("Decoding from:", 1), std::string::npos) << "the panel is drawn once";
  const std::size_t notice = out.find("\r * Attempting to reconstitute Missing Byte *\r");
  // ESC 7 saves the cursor, ESC [ row ; column H moves it and ESC 8 restores it, so a field is
  // updated without disturbing the place of normal output. The literal is split after \\x1b
  // because a hex escape would swallow the digit that follows.
  const std::size_t counter = out.find(
      "\x1b"
      "7\x1b[11;50H   1\x1b"
      "8");
  const std::size_t cleared = out.find("\x1b[K");
  EXPECT_NE(notice, std::string::npos);
  // The notice appears before the repair is counted, and the line is cleared after the counter has
  // been updated, so the user sees the message for as long as the repair is in progress.
  EXPECT_LT(notice, counter);
  EXPECT_LT(counter, cleared);
  // Fills in the number of the last line, which the panel left blank when it was drawn.
  EXPECT_NE(out.find("\x1b"
                     "7\x1b[7;53H  59\x1b"
                     "8"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b"
                     "7\x1b[7;18HREPORT.L03\x1b"
                     "8"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b"
                     "7\x1b[7;43H  59\x1b"
                     "8"),
            std::string::npos);
  // The updated total must come before the final report. If the update were absent, find would
  // return npos, the greatest value, and the comparison would fail.
  EXPECT_LT(out.find("\x1b"
                     "7\x1b[13;21H   1\x1b"
                     "8"),
            out.find("   File 'REPORT.TXT' restored."));
}

TEST(DecodeRunTest, StarForLeadingDashOrSlashIsReadAsSent) {
  TempDir dir(TempDir::MAKE_CURRENT);
  // 400 full lines in parts of 25 make 16 parts. Their numbers are hexadecimal, so the sixteenth
  // is REPORT.L10, and this run also passes through the part names with letters.
  const std::string data = support::sample_bytes(400 * codec::PAYLOAD_BYTES, 11);
  Sequence primary = Sequence::encoded(data, primary_layout());
  int starred = 0;
  // Stops after three altered lines. How many of the sample's lines qualify depends on its bytes,
  // so the number is counted and used as the expected counter instead of being written down.
  for (int line = 0; line < 400 && starred < 3; ++line) {
    const std::string& text = primary.line(line);
    if ((text[0] == '/' && text[2] != ':') || (text[0] == '-' && text[2] == ':')) {
      primary.star_leading_dash(line);
      ++starred;
    }
  }
  // If the sample had no such line, the file would be restored without any damage and the test
  // would show nothing.
  ASSERT_GE(starred, 1) << "the sample has no line beginning with - or /";
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  expect_restored(dir, outcome, data);
  // The line check sees the "*" as an altered first character and puts it right.
  EXPECT_EQ(read_panel(outcome.out), counts({{&P::corrected, unsigned(starred)}}));
}

// Without the table file the two altered lines are recognised as wrong but cannot be corrected.
// Each of them then counts three times, as uncorrected, as skipped and as a gap, which makes a
// total of 6.
TEST(DecodeRunTest, WithoutTableFileBitErrorsAreCountedAndTheLineIsLost) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.flip_bits(6, 20, 0x5A);
  primary.flip_bits(40, 50, 0x01);
  primary.write(dir.path());
  DecodeOptions options;
  options.table_file = false;
  const DecodeOutcome outcome = decode_here(options);
  expect_requested(dir, outcome, {{6, 7}, {40, 41}});
  // Each wrong line is a jump kept back until the next line overwrites it.
  EXPECT_EQ(read_panel(outcome.out),
            counts({{&P::uncorrected, 2}, {&P::skipped, 2}, {&P::gaps, 2}}));
  EXPECT_NE(outcome.out.find("No attempt can be made to correct bit errors."), std::string::npos);
}

TEST(DecodeRunTest, PartFilesAreFoundWhateverTheCaseOfTheirNames) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  // Only the names on disk change. The header and trailer lines keep their upper-case text, and
  // the panel is still expected to show REPORT.L03 in upper case.
  for (Part& part : primary.parts()) {
    for (char& c : part.name) c = static_cast<char>(std::tolower(c));
  }
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  expect_restored(dir, outcome);
  EXPECT_NE(outcome.out.find("Decoding from:   REPORT.L03"), std::string::npos) << outcome.out;
}

// A line that lost its check characters is taken only where it follows the line before, and the
// run says how many it took; one that follows no line it could continue is asked for again.
TEST(DecodeRunTest, LinesWithoutCheckCharactersAreTakenWhereTheirPlaceConfirmsThem) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  for (const int line : {7, 30}) primary.line(line).replace(codec::CONTENT_COLUMNS, 3, "");
  primary.write(dir.path());
  DecodeOutcome outcome = decode_here();
  expect_restored(dir, outcome, DATA);
  EXPECT_NE(outcome.out.find("2  lines without check characters taken"), std::string::npos)
      << outcome.out;

  // After a lost line it follows nothing: no line vouches for it.
  std::filesystem::remove("REPORT.TXT");
  primary.drop_lines(29, 29);
  primary.write(dir.path());
  outcome = decode_here();
  expect_requested(dir, outcome, {{29, 30}});
  EXPECT_NE(outcome.out.find("1  line without check characters taken"), std::string::npos)
      << outcome.out;
}

// Zero bytes give (0 + 71) / 72 = 0 lines, and the sequence still has one part with a header and a
// trailer but no data line. That is a complete file and not a loss, so nothing may be requested.
TEST(DecodeRunTest, EmptyDataFileIsRestoredEmpty) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence::encoded("", primary_layout()).write(dir.path());
  expect_restored(dir, decode_here(), "");
}

TEST(DecodeRunTest, NoDecodableLineIsCatastrophicAndAsksForTheWholeFileTwice) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  // Two characters are missing from each line, one more than the repair can supply, while the
  // headers stay whole. The run thus knows the name and size of the file but has none of its
  // contents.
  for (int line = 0; line < LINES; ++line) primary.line(line).erase(10, 2);
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  // The whole file is entered twice in the request, and the gap counter shows 2 to match.
  expect_requested(dir, outcome, {{0, 59}, {0, 59}});
  EXPECT_NE(outcome.err.find("Catastrophic error, no line could be decoded"), std::string::npos);
  EXPECT_EQ(read_panel(outcome.out).gaps, 2u);
  EXPECT_EQ(read_panel(outcome.out).corruptions, unsigned{LINES});
}

// ---- Two sources -------------------------------------------------------------------------

// The primary lacks lines that a correction sequence carries, or both lack some.
struct TwoSourceCase {
  const char* name;
  std::vector<Range> dropped;                                      // lost from the primary
  std::vector<std::pair<std::int64_t, std::int64_t>> corrections;  // carried by the correction
  std::vector<Range> requested;                                    // empty: the file is restored
  const char* correction_row;  // of a restored run's panel: the last line taken from REPORT.C01
};

const TwoSourceCase TWO_SOURCE_CASES[] = {
    {"CorrectionSequenceFillsTheGapsOfThePrimary",
     {{7, 7}, {30, 34}},
     {{7, 8}, {30, 35}},
     {},
     "          and:   REPORT.C01        Line:    35\n"},
    {"CorrectionBeginningAtLineTenNeedsNoCounter",
     {{10, 11}},
     {{10, 11}},
     {},
     "          and:   REPORT.C01        Line:    11\n"},
    // The primary lacks lines 20 to 29. With the correction source current when both lack line
    // 26, it stays current (line 28 is nearer than the primary's 30); with the primary current
    // when both lack line 20, the correction source's 25 is nearer and it takes over.
    {"StretchMissingFromBothIsOneGapUpToTheNearerLineOfTheCorrection",
     {{20, 29}},
     {{15, 25}, {28, 35}},
     {{26, 27}},
     nullptr},
    {"StretchMissingFromBothIsOneGapUpToTheNearerLineOfThePrimary",
     {{20, 29}},
     {{10, 15}, {25, 35}},
     {{20, 24}},
     nullptr},
};

void PrintTo(const TwoSourceCase& c, std::ostream* out) { *out << c.name; }

class TwoSourceTest : public ::testing::TestWithParam<TwoSourceCase> {};

TEST_P(TwoSourceTest, RestoresFromBothOrRequestsOneGap) {
  const TwoSourceCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  for (const Range& lost : c.dropped) primary.drop_lines(lost.first, lost.last);
  primary.write(dir.path());
  // The correction sequence goes into the same directory after the primary. decode_here takes
  // REPORT.C01 as the second source simply because the file is there.
  Sequence::carrying(DATA, correction_layout(), c.corrections).write(dir.path());
  const DecodeOutcome outcome = decode_here();
  // Lines missing from both sources count as one gap, although each source has its own hole. The
  // early return is needed because these cases have no correction_row, and a std::string must not
  // be built from a null pointer.
  if (!c.requested.empty()) {
    expect_requested(dir, outcome, c.requested);
    EXPECT_EQ(read_panel(outcome.out), counts({{&P::gaps, 1}}));
    return;
  }
  expect_restored(dir, outcome);
  // All counters are zero: what one source lacks and the other supplies is not counted as an
  // error.
  EXPECT_EQ(read_panel(outcome.out), counts({}));
  // Each source shows the last line taken from it.
  EXPECT_NE(outcome.out.find("Decoding from:   REPORT.L03        Line:    59  of    59\n" +
                             std::string(c.correction_row)),
            std::string::npos)
      << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(TwoSources, TwoSourceTest, ::testing::ValuesIn(TWO_SOURCE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TwoSourceRunTest, OneLineFileIsRequestedAsLineZeroAndRestoredFromOneCorrectionLine) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::string data = "a file of a single line";
  Sequence primary = Sequence::encoded(data, primary_layout());
  // Leaves a part with only its header, trailer and end lines. A single line has no neighbour to
  // widen the range with, so it is requested as {0, 0}, and twice because no line at all was
  // decoded.
  primary.drop_lines(0, 0);
  primary.write(dir.path());
  const DecodeOutcome first = decode_here();
  expect_requested(dir, first, {{0, 0}, {0, 0}});
  // expect_restored demands that no request file exists, so the one from the first run is removed
  // and the second run is judged by its own files alone.
  std::filesystem::remove("REPORT.ERR");

  Sequence::carrying(data, correction_layout(), {{0, 0}}).write(dir.path());
  expect_restored(dir, decode_here(), data);
}

// ---- Parts of another version ------------------------------------------------------------

// The earlier contents of REPORT.TXT, of the same size, and the date they had.
const std::string EARLIER_DATA = support::sample_bytes(DATA.size(), 99);
// Differs from the layout's default file_stamp, 0x5A6B1C2D, which is what makes a part
// recognisable as belonging to an earlier version even though the size is equal.
constexpr std::uint32_t EARLIER_STAMP = 0x5A6A1C2D;

// Has the signature of VersionCase::other, so the table can name it directly; the merge test calls
// it as well. It replaces stamp and contents together, as a real earlier version would differ in
// both.
void earlier_version(SequenceLayout& layout, std::string& data) {
  layout.file_stamp = EARLIER_STAMP;
  data = EARLIER_DATA;
}

std::string other_version_message(const std::string& part) {
  return "'" + part + "'  belongs to another version of  'REPORT.TXT' \a \n";
}

// One part of another encoding lies among the parts of the run's sequence, in place of its own.
struct VersionCase {
  const char* name;
  std::function<void(SequenceLayout&, std::string&)> other;  // how that encoding differs
  int part;                                                  // which part it replaces, from 0
  std::vector<Range> requested;  // empty: the part belongs and the file is restored
  const char* shown;             // the part name the panel shows at the end
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// A refused part costs exactly the lines its place in the sequence should have held, even where it
// carries other lines. A differing file stamp, size, file name or number of lines per part leads
// to refusal; a differing creation stamp alone does not. When the last part is refused, the panel
// keeps showing the part before it.
const VersionCase VERSION_CASES[] = {
    {"EarlierVersionBetweenTheParts", earlier_version, 1, {{25, 49}}, "REPORT.L03"},
    {"EarlierVersionAsTheLastPart", earlier_version, 2, {{50, 59}}, "REPORT.L02"},
    {"VersionOfAnotherSizeOfTheSameDate",
     [](SequenceLayout&, std::string& data) {
       data = support::sample_bytes(DATA.size() + 100, 99);
     },
     1,
     {{25, 49}},
     "REPORT.L03"},
    {"OtherFileOfTheSameBaseName",
     [](SequenceLayout& layout, std::string& data) {
       layout.file_name = "REPORT.DOC";
       data = EARLIER_DATA;
     },
     1,
     {{25, 49}},
     "REPORT.L03"},
    // Lines 20 to 39 of the right file: still not a part of this sequence.
    {"ReencodingAtAnotherLinesPerPart",
     [](SequenceLayout& layout, std::string&) { layout.lines_per_part = 20; },
     1,
     {{25, 49}},
     "REPORT.L03"},
    {"SecondEncodingOfTheUnchangedFile",
     [](SequenceLayout& layout, std::string&) { layout.creation_stamp += 0x40; },
     1,
     {},
     "REPORT.L03"},
};

class PartVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PartVersionTest, PartOfAnotherEncodingIsReadOnlyWhenItBelongs) {
  const VersionCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  SequenceLayout layout = primary_layout();
  std::string data = DATA;
  c.other(layout, data);
  // The foreign sequence is encoded in full and one of its parts is copied out, with its own
  // header, data lines and trailer. Base and letter are the same, so the file name matches the
  // part it replaces. The copy is complete before the temporary sequence is destroyed.
  primary.parts()[c.part] = Sequence::encoded(data, layout).part(c.part);
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  // A single digit is enough here: the index counts from 0, the sequence has three parts, and
  // index 1 becomes REPORT.L02.
  const std::string message = other_version_message("REPORT.L0" + std::to_string(c.part + 1));
  if (c.requested.empty()) {
    expect_restored(dir, outcome);
    EXPECT_EQ(outcome.err.find("another version"), std::string::npos) << outcome.err;
  } else {
    expect_requested(dir, outcome, c.requested);
    EXPECT_NE(outcome.err.find(message), std::string::npos) << outcome.err;
    EXPECT_EQ(read_panel(outcome.out), counts({{&P::gaps, 1}}));
  }
  EXPECT_NE(outcome.out.find(std::string("Decoding from:   ") + c.shown + "        Line:"),
            std::string::npos)
      << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(SingleSource, PartVersionTest, ::testing::ValuesIn(VERSION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The primary lacks lines 10 and 11 and lines 40 and 41; REPORT.C01 and REPORT.C02 carry them,
// two lines per part as the request asked, and one of them may come from another correction run.
struct CorrectionVersionCase {
  const char* name;
  std::function<void(Sequence&)> stray;  // changes the correction parts
  std::vector<Range> requested;          // empty: the file is restored
  const char* refused;                   // the correction part named in the message
};
void PrintTo(const CorrectionVersionCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::pair<std::int64_t, std::int64_t>> CORRECTED = {{10, 11}, {40, 41}};

SequenceLayout two_line_corrections() {
  SequenceLayout layout = correction_layout();
  layout.lines_per_part = 2;
  return layout;
}

// The first correction part is compared with the primary, and the second must also agree with the
// first in its lines per part. A refused part leaves its own two lines missing while the other
// part is still used.
const CorrectionVersionCase CORRECTION_VERSION_CASES[] = {
    // Lines per part other than the primary's are those of the request.
    {"PartsOfOneRun", [](Sequence&) {}, {}, nullptr},
    {"SecondPartOfAnEarlierVersion",
     [](Sequence& corrections) {
       SequenceLayout layout = two_line_corrections();
       layout.file_stamp = EARLIER_STAMP;
       corrections.parts()[1] = Sequence::carrying(EARLIER_DATA, layout, CORRECTED).part(1);
     },
     {{40, 41}},
     "REPORT.C02"},
    {"SecondPartAtOtherLinesPerPartThanTheFirst",
     [](Sequence& corrections) {
       // Only the header is rebuilt; the data lines remain those of a two-line part. The value 3
       // disagrees with the 2 in REPORT.C01, and that alone is enough for refusal.
       parts::PartHeader header = corrections.part(1).header;
       header.lines_per_part = 3;
       corrections.set_header(1, header);
     },
     {{40, 41}},
     "REPORT.C02"},
    // Of the same name and date as the primary's first part, but not of its size: passed over
    // like a later part, and the parts after it are still read.
    {"FirstPartOfAnotherSize",
     [](Sequence& corrections) {
       const std::string other = support::sample_bytes(DATA.size() + 100, 99);
       corrections.parts()[0] =
           Sequence::carrying(other, two_line_corrections(), CORRECTED).part(0);
     },
     {{10, 11}},
     "REPORT.C01"},
};

class CorrectionVersionTest : public ::testing::TestWithParam<CorrectionVersionCase> {};

TEST_P(CorrectionVersionTest, CorrectionPartIsReadOnlyWhenItBelongs) {
  const CorrectionVersionCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.drop_lines(10, 11);
  primary.drop_lines(40, 41);
  primary.write(dir.path());
  Sequence corrections = Sequence::carrying(DATA, two_line_corrections(), CORRECTED);
  // The cases replace parts by index, so without two parts they would reach past the end of the
  // vector.
  ASSERT_EQ(corrections.parts().size(), 2u);
  c.stray(corrections);
  corrections.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  if (c.requested.empty()) {
    expect_restored(dir, outcome);
    EXPECT_EQ(outcome.err.find("another version"), std::string::npos) << outcome.err;
  } else {
    expect_requested(dir, outcome, c.requested);
    EXPECT_NE(outcome.err.find(other_version_message(c.refused)), std::string::npos) << outcome.err;
  }
}

INSTANTIATE_TEST_SUITE_P(TwoSources, CorrectionVersionTest,
                         ::testing::ValuesIn(CORRECTION_VERSION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Merge -------------------------------------------------------------------------------

// The merge file, which must be one well-formed part.
ReadPart read_merge_file(const std::string& bytes) {
  const ReadPart merge = support::read_part(bytes);
  // EXPECT is used because the function returns a value, which the ASSERT macros do not allow. A
  // malformed file is reported with its fault and the caller still gets whatever was read.
  EXPECT_TRUE(merge.well_formed) << merge.fault;
  return merge;
}

TEST(MergeTest, WithGapsHoldsEveryDeliveredLineAndRequestsTheRest) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.drop_lines(7, 7);
  primary.drop_lines(30, 34);
  primary.write(dir.path());
  Sequence::carrying(DATA, correction_layout(), {{30, 35}}).write(dir.path());
  DecodeOptions options;
  options.merge = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
  EXPECT_FALSE(has_hidden_file(dir));
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{7, 8}}));
  EXPECT_NE(outcome.out.find("\n'REPORT.L00'  reconstituted from files/file sequences\n"
                             "'REPORT.L03'  and  'REPORT.C01' . "),
            std::string::npos)
      << outcome.out;

  const ReadPart merge = read_merge_file(dir.read("REPORT.L00"));
  parts::PartHeader expected;
  expected.file_name = "REPORT.TXT";
  expected.file_stamp = primary_layout().file_stamp;
  expected.file_size = static_cast<std::int32_t>(DATA.size());
  expected.part_number = 1;
  expected.part_count = 1;
  expected.lines_per_part = MERGE_LINES_PER_PART;
  expected.first_line = 0;
  // The merge file takes over the creation stamp of the primary, not that of the correction
  // sequence; only the tag marks it as merged.
  expected.creation_stamp = primary_layout().creation_stamp;
  expected.tag = "MER";
  EXPECT_EQ(merge.header, expected);
  ASSERT_EQ(merge.lines.size(), std::size_t{LINES - 1});
  for (std::size_t i = 0; i < merge.lines.size(); ++i) {
    const int line = static_cast<int>(i < 7 ? i : i + 1);
    EXPECT_EQ(merge.lines[i].sequence, line);
    EXPECT_EQ(merge.lines[i].payload, support::line_block(DATA, line)) << "line " << line;
  }
  // The trailer gives 60 although only 59 lines are present, so it stands for the end of the data
  // file and not for the number of lines held.
  EXPECT_EQ(merge.trailer.sequence, LINES);
}

TEST(MergeTest, WithoutGapsReportsNoErrorAndWritesNoDataFile) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  primary.drop_lines(30, 34);
  primary.write(dir.path());
  Sequence::carrying(DATA, correction_layout(), {{30, 35}}).write(dir.path());
  DecodeOptions options;
  options.merge = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_FALSE(dir.exists("REPORT.TXT"));
  EXPECT_FALSE(dir.exists("REPORT.ERR"));
  EXPECT_NE(outcome.out.find("'REPORT.L03'  and  'REPORT.C01' . No unrecoverable errors found.\n"),
            std::string::npos)
      << outcome.out;
  // No data file was written, so the output must not claim that one was restored.
  EXPECT_EQ(outcome.out.find("restored"), std::string::npos);
  const ReadPart merge = read_merge_file(dir.read("REPORT.L00"));
  // Ends the test when lines are missing, because the loop below indexes up to LINES.
  ASSERT_EQ(merge.lines.size(), std::size_t{LINES});
  for (int line = 0; line < LINES; ++line) {
    EXPECT_EQ(merge.lines[line].payload, support::line_block(DATA, line)) << "line " << line;
  }

  // The merge file is a sequence of its own: renamed, it decodes to the data file.
  std::filesystem::rename("REPORT.L00", "MERGED.L01");
  // The new base selects MERGED.L01 even though the original parts still lie in the directory. The
  // name of the restored file comes from the header, which is why expect_restored can look for
  // REPORT.TXT.
  DecodeOptions again;
  again.base = "MERGED";
  expect_restored(dir, decode_here(again));
}

TEST(MergeTest, PartOfAnotherVersionStaysOutOfTheMergeFileAndIsRequested) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  SequenceLayout earlier = primary_layout();
  std::string earlier_data;
  earlier_version(earlier, earlier_data);
  primary.parts()[1] = Sequence::encoded(earlier_data, earlier).part(1);
  primary.write(dir.path());
  Sequence::carrying(DATA, correction_layout(), {{30, 35}}).write(dir.path());
  DecodeOptions options;
  options.merge = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find(other_version_message("REPORT.L02")), std::string::npos)
      << outcome.err;
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{25, 29}, {36, 49}}));
  const ReadPart merge = read_merge_file(dir.read("REPORT.L00"));
  EXPECT_EQ(merge.header.file_stamp, primary_layout().file_stamp);
  std::vector<int> numbers;
  for (const auto& line : merge.lines) {
    numbers.push_back(line.sequence);
    // Comparing each payload with DATA at its own line number would expose a line of the earlier
    // version, since that has the same numbers but other bytes.
    EXPECT_EQ(line.payload, support::line_block(DATA, line.sequence)) << "line " << line.sequence;
  }
  std::vector<int> expected;
  for (int line = 0; line < LINES; ++line) {
    if (line < 25 || (line >= 30 && line <= 35) || line >= 50) expected.push_back(line);
  }
  EXPECT_EQ(numbers, expected);
}

TEST(MergeTest, PrimaryWhoseFirstFileIsNotPartOneStillGetsAMergedHeader) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  parts::PartHeader header = primary.part(0).header;
  header.part_number = 2;
  primary.set_header(0, header);
  primary.drop_lines(30, 34);
  primary.write(dir.path());
  Sequence::carrying(DATA, correction_layout(), {{30, 35}}).write(dir.path());
  DecodeOptions options;
  options.merge = true;
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  const ReadPart merge = read_merge_file(dir.read("REPORT.L00"));
  EXPECT_EQ(merge.header.tag, "MER");
  EXPECT_EQ(merge.header.part_number, 1);
  EXPECT_EQ(merge.header.first_line, 0);
  EXPECT_EQ(merge.lines.size(), std::size_t{LINES});
  EXPECT_EQ(read_panel(outcome.out), counts({{&P::skipped, 1}}));
}

// ---- Limits and what the run refuses ------------------------------------------------------

// A data file lies beside the parts and the user allows the overwrite: a restored file replaces
// it, a failed run keeps it as it was.
struct ExistingFileCase {
  const char* name;
  std::function<void(Sequence&)> damage;
  std::vector<Range> requested;  // empty: the file is restored
};

const ExistingFileCase EXISTING_FILE_CASES[] = {
    {"SuccessfulDecodeReplacesTheFileItWasAllowedToOverwrite", [](Sequence&) {}, {}},
    {"FailedDecodeKeepsTheFileItWasAllowedToOverwrite",
     [](Sequence& s) { s.drop_lines(40, 40); },
     {{40, 41}}},
};

void PrintTo(const ExistingFileCase& c, std::ostream* out) { *out << c.name; }

class ExistingFileTest : public ::testing::TestWithParam<ExistingFileCase> {};

TEST_P(ExistingFileTest, IsReplacedOnlyByARestoredFile) {
  const ExistingFileCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  c.damage(primary);
  primary.write(dir.path());
  dir.write("REPORT.TXT", "the file as it was");
  DecodeOptions options;
  // Supplies the answer to the overwrite prompt in advance; the captured console hands it to the
  // run.
  options.keys = "y";
  const DecodeOutcome outcome = decode_here(options);
  EXPECT_NE(outcome.err.find("File 'REPORT.TXT' already exists, overwrite ? [y/n]"),
            std::string::npos)
      << outcome.err;
  if (c.requested.empty()) {
    expect_restored(dir, outcome);
    return;
  }
  // expect_requested does not fit here, because it demands that no REPORT.TXT exists, while in
  // this case the old one must survive with its contents unchanged.
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(dir.read("REPORT.TXT"), "the file as it was");
  EXPECT_FALSE(has_hidden_file(dir));
  EXPECT_EQ(requested_ranges(dir.read("REPORT.ERR")), c.requested);
}

INSTANTIATE_TEST_SUITE_P(DecodeRunTest, ExistingFileTest, ::testing::ValuesIn(EXISTING_FILE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Every file of `dir` with its bytes.
std::map<std::string, std::string> contents(const TempDir& dir) {
  // Two such maps are equal only if the same names exist with the same bytes, so one comparison
  // finds files that were added, removed or changed.
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.names()) files[name] = dir.read(name);
  return files;
}

// Runs that end with an exit code before they write anything, and leave every file as it was.
struct RefusalCase {
  const char* name;
  std::function<void(const TempDir&)> prepare;  // writes the sources and what else lies there
  DecodeOptions options;
  int code;
  const char* message;  // on standard error
};

// The primary sequence of DATA, damaged by `damage`.
std::function<void(const TempDir&)> primary_with(std::function<void(Sequence&)> damage) {
  // The function is captured by value because the returned function runs long after this parameter
  // is gone. Encoding also waits until then, so building the table costs little.
  return [damage](const TempDir& dir) {
    Sequence primary = Sequence::encoded(DATA, primary_layout());
    damage(primary);
    primary.write(dir.path());
  };
}

// The primary sequence of DATA beside a correction sequence for lines 7 and 8 whose headers
// `change` makes disagree.
std::function<void(const TempDir&)> mismatched_correction(
    std::function<void(SequenceLayout&)> change) {
  return [change](const TempDir& dir) {
    Sequence::encoded(DATA, primary_layout()).write(dir.path());
    SequenceLayout other = correction_layout();
    change(other);
    Sequence::carrying(DATA, other, {{7, 8}}).write(dir.path());
  };
}

// The primary sequence of a data file named `name`.
std::function<void(const TempDir&)> data_file_named(const char* name) {
  // Captures only the pointer. That holds because the table passes string literals, which live as
  // long as the program.
  return [name](const TempDir& dir) {
    SequenceLayout layout = primary_layout();
    layout.file_name = name;
    Sequence::encoded(DATA, layout).write(dir.path());
  };
}

DecodeOptions answering(const char* keys) {
  DecodeOptions options;
  options.keys = keys;
  return options;
}

DecodeOptions merging() {
  DecodeOptions options;
  options.merge = true;
  return options;
}

// Every third line lost, from line 1 on: gaps (1, 1), (4, 4), ...
void lose_every_third_line(Sequence& sequence, int gaps) {
  for (int k = 0; k < gaps; ++k) sequence.drop_lines(3 * k + 1, 3 * k + 1);
}

const RefusalCase REFUSAL_CASES[] = {
    // No other part's header to rebuild it from either.
    {"MissingHeaderEndsWithExitSix",
     primary_with([](Sequence& s) {
       for (Part& part : s.parts()) part.lines[0] = std::string(codec::NEWLINE_COLUMN, 'h') + "\n";
     }),
     {},
     6,
     "No valid header found within first 20 lines of file  'REPORT.L01'"},
    {"NegativeFileSizeIsRefusedWithExitFive",
     primary_with([](Sequence& s) {
       // The replacement has seven characters for the seven of the size field, so the text keeps
       // its length and later fields stay in their columns. The line begins four columns before
       // this text, which turns offset 33 into column 37.
       std::string text = parts::header_text(s.part(0).header);
       text.replace(33, 7, "     -1");  // the size field, line columns 37 to 43
       // Encodes the altered text again with matching check characters. The header therefore reads
       // as intact, and it is the value -1 that gets refused, not a damaged line.
       s.set_header_text(0, text);
     }),
     {},
     5,
     "File size  -1  in the header of  'REPORT.L01'  is not valid."},
    {"SourcesOfDifferentFilesEndWithExitSeven",
     mismatched_correction([](SequenceLayout& l) { l.file_name = "OTHER.TXT"; }),
     {},
     7,
     "Files  'REPORT.L01'  and  'REPORT.C01'  refer to files  'REPORT.TXT'  and  'OTHER.TXT'  "
     "resp. \a \n"},
    {"SourcesOfDifferentDatesEndWithExitEight",
     mismatched_correction([](SequenceLayout& l) { l.file_stamp += 2; }),
     {},
     8,
     "File creation date conflict between files  'REPORT.L01'  and  'REPORT.C01'\n(encoded from "
     "'REPORT.TXT') \a \n"},
    {"DeclinedOverwriteEndsWithExitFour",
     [](const TempDir& dir) {
       Sequence::encoded(DATA, primary_layout()).write(dir.path());
       dir.write("REPORT.TXT", "the file as it was");
     },
     answering("n"), 4, "File 'REPORT.TXT' already exists, overwrite ? [y/n]"},
    {"MergeOfMoreLinesThanOneMergeFileHoldsIsRefused",
     [](const TempDir& dir) {
       // A merge file numbers its lines with sequence values: one line more than they reach.
       constexpr int LIMIT = codec::DATA_SEQUENCE_LIMIT;
       const std::string data = support::sample_bytes((LIMIT + 1) * codec::PAYLOAD_BYTES, 3);
       SequenceLayout layout = primary_layout();
       layout.lines_per_part = parts::MAX_LINES_PER_PART;
       Sequence primary = Sequence::encoded(data, layout);
       primary.drop_lines(LIMIT, LIMIT);
       primary.write(dir.path());
       SequenceLayout correction = correction_layout();
       correction.lines_per_part = parts::MAX_LINES_PER_PART;
       Sequence::carrying(data, correction, {{LIMIT - 1, LIMIT}}).write(dir.path());
     },
     merging(), 5, "more than one merge file can hold"},
    {"DataFileNameWithParentIsRefused",
     data_file_named("../PASSWD"),
     {},
     5,
     "is not a plain file name"},
    {"AbsoluteDataFileNameIsRefused",
     data_file_named("/ETC/PASSWD"),
     {},
     5,
     "is not a plain file name"},
    {"HiddenDataFileNameIsRefused", data_file_named(".PROFILE"), {}, 5, "is not a plain file name"},
    {"DataFileNameWithBackslashIsRefused",
     data_file_named("A\\B.TXT"),
     {},
     5,
     "is not a plain file name"},
    {"DataFileNameWithControlCharacterIsRefused",
     data_file_named("REPORT\x7F.TXT"),
     {},
     5,
     "is not a plain file name"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, EndsWithItsExitCodeAndTouchesNothing) {
  const RefusalCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  c.prepare(dir);
  // decode_here writes the same table file itself. Having it in place before the snapshot keeps it
  // from appearing as a new file in the comparison at the end.
  write_table_file("KORVEX.OVL");
  const std::map<std::string, std::string> before = contents(dir);
  const DecodeOutcome outcome = decode_here(c.options);
  EXPECT_TRUE(outcome.fatal);
  EXPECT_EQ(outcome.code, c.code) << outcome.err;
  EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  EXPECT_EQ(contents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(DecodeRunTest, RefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Names that a plain name check lets through but that the other side of a transfer (a DOS or
// Windows system) cannot hold, that read as options, or that would replace what the run reads.
struct TransferNameCase {
  const char* name;
  const char* reason;
};

void PrintTo(const TransferNameCase& c, std::ostream* os) { *os << c.name; }

class TransferNameTest : public ::testing::TestWithParam<TransferNameCase> {};

// Compares the whole error output with the expected message, so no further text may appear on it.
// Listing the names shows that no file was created, and the table file's bytes are checked
// separately because one case uses its name as the target.
TEST_P(TransferNameTest, IsRefusedWithExitFiveBeforeAnythingIsWritten) {
  TempDir dir(TempDir::MAKE_CURRENT);
  SequenceLayout layout = primary_layout();
  layout.file_name = GetParam().name;
  Sequence::encoded(DATA, layout).write(dir.path());
  write_table_file("KORVEX.OVL");
  const auto before = dir.names();
  const std::string table = dir.read("KORVEX.OVL");
  const DecodeOutcome outcome = decode_here();
  EXPECT_TRUE(outcome.fatal);
  EXPECT_EQ(outcome.code, 5);
  EXPECT_EQ(outcome.err, std::string("Data file name  '") + GetParam().name + "'  " +
                             GetParam().reason + "; nothing was written. \a \n");
  EXPECT_EQ(dir.names(), before);
  EXPECT_EQ(dir.read("KORVEX.OVL"), table);
}

constexpr const char* DOS_CHARACTER = "holds a character that DOS file names cannot hold";
constexpr const char* DEVICE = "is the name of a device on DOS and Windows";
const TransferNameCase TRANSFER_NAME_CASES[] = {
    {"*", DOS_CHARACTER},
    {"A?B", DOS_CHARACTER},
    {"A\"B.TXT", DOS_CHARACTER},
    {"A<B>C|D", DOS_CHARACTER},
    {"A+B=C.TXT", DOS_CHARACTER},
    {"A;B,C.TXT", DOS_CHARACTER},
    {"[A].TXT", DOS_CHARACTER},
    {"C:AUTOEXEC", DOS_CHARACTER},
    {"-RF", "begins with \"-\" and would read as an option"},
    {"CON", DEVICE},
    {"NUL.TXT", DEVICE},
    {"aux", DEVICE},
    {"Prn.Doc", DEVICE},
    {"COM1", DEVICE},
    {"LPT9.TXT", DEVICE},
    {"KORVEX.OVL", "is the name of the table file"},
    {"korvex.ovl", "is the name of the table file"},
    {"REPORT.L02", "is the name of one of its own parts"},
    {"report.c1f", "is the name of one of its own parts"},
    {"Report.R01", "is the name of one of its own parts"},
};

// Without a name generator the tests are numbered, since these file names contain characters that
// a test name may not hold. PrintTo still shows the name when a case fails.
INSTANTIATE_TEST_SUITE_P(DecodeRunTest, TransferNameTest, ::testing::ValuesIn(TRANSFER_NAME_CASES));

// Names that only look like the refused ones are restored.
TEST(DecodeRunTest, NamesCloseToRefusedOnesAreRestored) {
  // Marks the edges of the refusals: COM0 and COM10 lie just outside the refused device names, LPT
  // lacks its digit, XY is not a hexadecimal number, and OTHER.L02 has a different base.
  for (const char* name : {"CONFIG.SYS", "COM0", "COM10", "LPT", "A-B.TXT", "REPORT.L00",
                           "REPORT.LXY", "OTHER.L02", "KORVEX.OV"}) {
    SCOPED_TRACE(name);
    // Each name gets a fresh directory, so a file restored for one name cannot satisfy the check
    // for the next.
    TempDir dir(TempDir::MAKE_CURRENT);
    SequenceLayout layout = primary_layout();
    layout.file_name = name;
    Sequence::encoded(DATA, layout).write(dir.path());
    const DecodeOutcome outcome = decode_here();
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(dir.exists(name));
  }
}

TEST(GapLimitTest, HundredGapsAreRequested) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::string data = support::sample_bytes(320 * codec::PAYLOAD_BYTES, 5);
  SequenceLayout layout = primary_layout();
  layout.lines_per_part = 400;
  Sequence primary = Sequence::encoded(data, layout);
  lose_every_third_line(primary, 100);
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  std::vector<Range> ranges;
  // Each loss is a single line and is requested with its successor: {1, 2}, {4, 5} and so on up to
  // {298, 299}. Neighbouring ranges do not touch, so they remain 100 separate entries.
  for (int k = 0; k < 100; ++k) ranges.push_back({3 * k + 1, 3 * k + 2});
  expect_requested(dir, outcome, ranges);
  EXPECT_NE(outcome.out.find("100  unrecoverable gaps remain.\n\n"), std::string::npos);
}

// One gap more than a request holds: the two nearest (of equal distances, the first two) are
// joined, and the line between them is asked for again.
TEST(GapLimitTest, MoreGapsThanARequestHoldsAreJoined) {
  TempDir dir(TempDir::MAKE_CURRENT);
  const std::string data = support::sample_bytes(320 * codec::PAYLOAD_BYTES, 5);
  SequenceLayout layout = primary_layout();
  layout.lines_per_part = 400;
  Sequence primary = Sequence::encoded(data, layout);
  lose_every_third_line(primary, 101);
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  // A gap of one line asks for the line after it too (see HundredGapsAreRequested).
  std::vector<Range> ranges = {{1, 4}};
  for (int k = 2; k < 101; ++k) ranges.push_back({3 * k + 1, 3 * k + 2});
  expect_requested(dir, outcome, ranges);
  EXPECT_NE(outcome.out.find("101  gaps joined into the  100  ranges a request holds"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(read_panel(outcome.out).gaps, 101u);
}

// Header values that no encoder writes neither crash the run nor keep it going.
struct HeaderCase {
  const char* name;
  std::function<void(parts::PartHeader&)> change;
  int part;
  int code;
  std::vector<Range> requested;
};

const HeaderCase HEADER_CASES[] = {
    {"HugeFirstLine", [](parts::PartHeader& h) { h.first_line = 0x7FFFFFF0; }, 1, 1, {{25, 59}}},
    {"NegativeFirstLine", [](parts::PartHeader& h) { h.first_line = -100; }, 1, 1, {{25, 49}}},
    {"PartCountZero", [](parts::PartHeader& h) { h.part_count = 0; }, 0, 1, {{25, 59}}},
    // The later parts give 25 lines per part: they do not belong with the first.
    {"LinesPerPartZero", [](parts::PartHeader& h) { h.lines_per_part = 0; }, 0, 1, {{25, 59}}},
    {"SizeBeyondTheLines",
     [](parts::PartHeader& h) { h.file_size = 9999999; },
     0,
     1,
     {{60, 138888}}},
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderValueTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderValueTest, EndsTheRunSoundly) {
  const HeaderCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence primary = Sequence::encoded(DATA, primary_layout());
  parts::PartHeader header = primary.part(c.part).header;
  c.change(header);
  // The shared size comes from the header parsed last: the first part's for the whole run.
  primary.set_header(c.part, header);
  if (c.part == 0) {
    for (std::size_t k = 1; k < primary.parts().size(); ++k) {
      parts::PartHeader later = primary.part(static_cast<int>(k)).header;
      later.file_size = header.file_size;
      primary.set_header(static_cast<int>(k), later);
    }
  }
  primary.write(dir.path());
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, c.code) << outcome.err;
  if (c.code == 0) expect_restored(dir, outcome);
  // Both helpers also demand that the run did not end fatally, so odd header values must lead to
  // an ordinary result.
  if (c.code == 1) expect_requested(dir, outcome, c.requested);
}

INSTANTIATE_TEST_SUITE_P(DecodeRunTest, HeaderValueTest, ::testing::ValuesIn(HEADER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::decoder::testing
