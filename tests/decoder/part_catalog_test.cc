// The part catalog: on small directories, where it finds a part and what it reports; and in whole
// decoding runs across part files as mail delivers them (several parts in one file, parts under
// other names or found by their header, headers past long mail headers), with what the run says
// of the mail paths undone and the restored bytes, requests and counters.
#include "decoder/part_catalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decoder/catalog_fixture.h"
#include "decoder/decode_events.h"
#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "decoder/decode_run.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "support/mail_transforms.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

using support::Range;
using support::TempDir;

constexpr int LINES = 75;  // lines 0 to 74 in three parts of 25
const std::string DATA = support::sample_bytes(LINES * codec::PAYLOAD_BYTES - 9, 13);

SequenceLayout layout() {
  SequenceLayout l;
  l.lines_per_part = 25;
  return l;
}

// The bytes of a part file as the encoder writes them (CR LF line ends).
std::string bytes_of(const Part& part) {
  std::string bytes;
  for (const std::string& line : part.lines) {
    bytes += line.back() == '\n' ? line.substr(0, line.size() - 1) + "\r\n" : line;
  }
  return bytes;
}

std::string mail_header(int lines) {
  std::string header;
  for (int k = 0; k < lines; ++k) header += "Received: from relay" + std::to_string(k) + "\r\n";
  return header + "\r\n";
}

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

struct LayoutCase {
  const char* name;
  std::function<Files(Sequence&)> files;
  PanelValues panel;
  std::vector<Range> requested;   // empty: restored
  std::vector<std::string> said;  // lines of standard output
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

PanelValues counts(std::initializer_list<std::pair<unsigned PanelValues::*, unsigned>> values) {
  PanelValues v;
  for (const auto& [field, value] : values) v.*field = value;
  v.total = v.corruptions + v.gaps + v.skipped + v.repetitions + v.missing + v.duplicate +
            v.random + v.corrected + v.uncorrected;
  return v;
}
using P = PanelValues;

// Part 2 of another encoding of the file's name, at another lines per part.
Part other_version_of_part_two() {
  SequenceLayout other = layout();
  other.lines_per_part = 20;
  return Sequence::encoded(DATA, other).part(1);
}

const LayoutCase LAYOUT_CASES[] = {
    {"ThreePartsInOneFile",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + "\r\n" + bytes_of(s.part(1)) +
                                       mail_header(3) + bytes_of(s.part(2))}};
     },
     {},
     {},
     // Said once for each form of name: part 3 in the same file goes without a word.
     {"'REPORT.L02'  read from  'REPORT.L01'."}},
    // A mailbox that delivered the first part twice in one mail: the copy is passed over.
    {"FirstPartTwiceInOneFile",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + bytes_of(s.part(0))},
                    {"REPORT.L02", bytes_of(s.part(1))},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     {},
     {},
     {}},
    {"PartOfAnotherVersionAfterTheTrailer",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + bytes_of(other_version_of_part_two())},
                    {"REPORT.L02", bytes_of(s.part(1))},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     {},
     {},
     {}},
    // Part 3 follows part 1 in one mail, part 2 came on its own: it is read in its turn, and
    // part 3 after it from the first file.
    {"LaterPartInTheFileOfAnEarlierOne",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + bytes_of(s.part(2))},
                    {"REPORT.L02", bytes_of(s.part(1))}};
     },
     {},
     {},
     {"'REPORT.L03'  read from  'REPORT.L01'."}},
    // Parts saved in one file in the order they arrived, part 2 sent again after part 3: each
    // is read in its turn, also where the file's mail path was undone in memory.
    {"PartsInOneFileOutOfOrder",
     [](Sequence& s) {
       return Files{
           {"REPORT.L01", bytes_of(s.part(0)) + bytes_of(s.part(2)) + bytes_of(s.part(1))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'REPORT.L01'."}},
    {"QuotedPrintablePartsInOneFileOutOfOrder",
     [](Sequence& s) {
       return Files{
           {"REPORT.L01", support::quoted_printable(bytes_of(s.part(0)) + bytes_of(s.part(2)) +
                                                    bytes_of(s.part(1)))}};
     },
     {},
     {},
     {"'REPORT.L01':  quoted-printable removed.", "'REPORT.L02'  read from  'REPORT.L01'."}},
    // The part between is found by its header elsewhere before the later part is read.
    {"LaterPartInTheFileOfAnEarlierOneThePartBetweenFoundByItsHeader",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + bytes_of(s.part(2))},
                    {"REPORT for the club.txt", bytes_of(s.part(1))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'REPORT for the club.txt'.",
      "'REPORT.L03'  read from  'REPORT.L01'."}},
    {"LaterPartInTheFileOfAnEarlierOneThePartBetweenLost",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0)) + bytes_of(s.part(2))}};
     },
     counts({{&P::gaps, 1}}),
     {{25, 49}},
     {"'REPORT.L03'  read from  'REPORT.L01'."}},
    {"PartsUnderTheNamesMailClientsGive",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"report.l02 (1).txt", bytes_of(s.part(1))},
                    {"REPORT (2).L03.eml", bytes_of(s.part(2))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'report.l02 (1).txt'.",
      "'REPORT.L03'  read from  'REPORT (2).L03.eml'."}},
    // An older part 2 under the part's own name: the part saved beside it is read in its place.
    {"PartOfAnotherVersionUnderItsNameTheSavedOneRead",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"REPORT.L02", bytes_of(other_version_of_part_two())},
                    {"REPORT (1).L02", bytes_of(s.part(1))},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'REPORT (1).L02'."}},
    // Many parts saved alike take one line below the panel, not one each.
    {"SavedNamesOfOneFormSaidOnce",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"report.l02.txt", bytes_of(s.part(1))},
                    {"report.l03.txt", bytes_of(s.part(2))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'report.l02.txt'."}},
    {"PartFoundByItsHeader",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"REPORT for the club.txt", mail_header(30) + bytes_of(s.part(1))},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     {},
     {},
     {"'REPORT.L02'  read from  'REPORT for the club.txt'."}},
    // Neither a correction part nor a part of another version nor prose is taken for part 2.
    {"FilesThatAreNotThePart",
     [](Sequence& s) {
       SequenceLayout correction = layout();
       correction.letter = 'C';
       correction.tag = "COR";
       const Sequence answer = Sequence::carrying(DATA, correction, {{25, 74}});
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"REPORT answer.txt", bytes_of(const_cast<Sequence&>(answer).part(1))},
                    {"REPORT old.txt", bytes_of(other_version_of_part_two())},
                    {"REPORT notes.txt", "73 de DL1ABC\r\n"},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     counts({{&P::gaps, 1}}),
     {{25, 49}},
     {}},
    {"HeaderAfterThirtyMailHeaderLines",
     [](Sequence& s) {
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"REPORT.L02", mail_header(30) + bytes_of(s.part(1))},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     {},
     {},
     {}},
    // The header of part 2 lost after 30 lines of mail header: the search past the first lines
    // stops at the first data line and sets the reader back, so the lines after the first 20
    // are read and counted as before, once: 11 corrupted lines. The part's lines are numbered
    // from where part 2 begins (not as part 1's, whose lines they would repeat): its first line
    // continues the interrupted sequence, which the reader counts as one line skipped.
    {"HeaderLostAfterThirtyMailHeaderLines",
     [](Sequence& s) {
       Part part = s.part(1);
       part.lines.erase(part.lines.begin());
       return Files{{"REPORT.L01", bytes_of(s.part(0))},
                    {"REPORT.L02", mail_header(30) + bytes_of(part)},
                    {"REPORT.L03", bytes_of(s.part(2))}};
     },
     counts({{&P::corruptions, 11}, {&P::skipped, 1}}),
     {},
     {}},
    // What was undone is said for the first part it applies to, and again after a part that
    // went another way.
    {"MailPathSaidWhenItChanges",
     [](Sequence& s) {
       return Files{{"REPORT.L01", support::to_utf8(bytes_of(s.part(0)), "ISO-8859-1")},
                    {"REPORT.L02", bytes_of(s.part(1))},
                    {"REPORT.L03", support::to_utf8(bytes_of(s.part(2)), "ISO-8859-1")}};
     },
     {},
     {},
     {"'REPORT.L01':  lines were UTF-8, converted back from Latin-1.",
      "'REPORT.L03':  lines were UTF-8, converted back from Latin-1."}},
};

class PartFileLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PartFileLayoutTest, ReadsEveryPartWhereItStands) {
  const LayoutCase& c = GetParam();
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence sequence = Sequence::encoded(DATA, layout());
  for (const auto& [name, bytes] : c.files(sequence)) dir.write(name, bytes);
  const DecodeOutcome outcome = decode_here();
  EXPECT_FALSE(outcome.fatal) << outcome.err;
  if (c.requested.empty()) {
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(dir.read("REPORT.TXT"), DATA);
  } else {
    EXPECT_EQ(outcome.code, 1) << outcome.err;
    EXPECT_EQ(support::requested_ranges(dir.read("REPORT.ERR")), c.requested);
  }
  EXPECT_EQ(read_panel(outcome.out), c.panel) << outcome.out;
  // Off a terminal the run's messages come first, the panel at the end.
  const std::string out = "\n" + outcome.out;
  std::size_t said = 0;
  for (std::size_t at = out.find("\n'REPORT.L"); at != std::string::npos;
       at = out.find("\n'REPORT.L", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, c.said.size()) << outcome.out;
  for (const std::string& line : c.said) {
    EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << outcome.out;
  }
}

INSTANTIATE_TEST_SUITE_P(PartCatalog, PartFileLayoutTest, ::testing::ValuesIn(LAYOUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A later part that came through a 7-bit path: its header cannot be found, the cause is named,
// and the run goes on without its lines.
TEST(PartCatalogRunTest, LaterPartOfASevenBitPathIsNamedAndMissing) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence sequence = Sequence::encoded(DATA, layout());
  dir.write("REPORT.L01", bytes_of(sequence.part(0)));
  dir.write("REPORT.L02", support::with_eighth_bit_cleared(bytes_of(sequence.part(1))));
  dir.write("REPORT.L03", bytes_of(sequence.part(2)));
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("No valid header found within first 20 lines of file  'REPORT.L02' "
                             "\a \n'REPORT.L02':  the 8th bit of every character was cleared on "
                             "the way: the parts need an 8-bit path; send them as an attachment "
                             "or set the terminal program to 8 bit. \a \n"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(support::requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{25, 49}}));
}

// A correction part whose header was lost cannot be placed: it is passed over, and its file is
// searched once, not once more among the names mail clients give the part (which include its
// own), so that its message is said once; the repairs of a search that finds no header count
// nothing.
TEST(PartCatalogRunTest, HeaderlessCorrectionPartIsSearchedOnce) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence encoded = Sequence::encoded(DATA, layout());
  encoded.drop_lines(25, 49);
  encoded.write(dir.path());
  SequenceLayout correction = layout();
  correction.letter = 'C';
  correction.tag = "COR";
  correction.lines_per_part = 10;
  Sequence parts = Sequence::carrying(DATA, correction, {{25, 49}});
  Part& second = parts.part(1);
  // The header beyond repair; a data line with two altered characters among the lines searched.
  second.lines[0] = "no header here\n";
  second.lines[2][30] ^= 0x11;
  second.lines[2][40] ^= 0x11;
  parts.write(dir.path());

  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1);
  const std::string no_header = "No valid header found within first 20 lines of file  'REPORT.C02'";
  const std::size_t first = outcome.err.find(no_header);
  ASSERT_NE(first, std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.err.find(no_header, first + 1), std::string::npos) << outcome.err;
  // The part's lines are requested again.
  EXPECT_EQ(read_panel(outcome.out).uncorrected, 0u);
  EXPECT_EQ(support::requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{35, 44}}));
}

// A file under part 3's name that holds parts 1 and 2 (a mail saved under the wrong name): its
// header says part 1, so it is not read as part 3 (nor read again, round and round); the run
// says what it holds and asks for part 3.
TEST(PartCatalogRunTest, EarlierPartsUnderALaterPartsNameEndTheSource) {
  TempDir dir(TempDir::MAKE_CURRENT);
  Sequence parts = Sequence::encoded(DATA, layout());
  dir.write("REPORT.L01", bytes_of(parts.part(0)));
  dir.write("REPORT.L02", bytes_of(parts.part(1)));
  dir.write("REPORT.L03", bytes_of(parts.part(0)) + bytes_of(parts.part(1)));
  const DecodeOutcome outcome = decode_here();
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(support::requested_ranges(dir.read("REPORT.ERR")), (std::vector<Range>{{50, 74}}));
  EXPECT_EQ(read_panel(outcome.out).repetitions, 0u);  // part 1 not read again
  EXPECT_NE(outcome.err.find("'REPORT.L03'  holds  'REPORT.L01'; it is not read as the other"),
            std::string::npos)
      << outcome.err;
}

// ---- The catalog on its own

TEST_F(CatalogTest, FindsAPartUnderItsOwnNameInAnyCase) {
  put("report.l02", parts_.part(1));
  std::optional<FoundPart> found;
  ASSERT_EQ(find("REPORT.L02", found), PartSearch::FOUND);
  ASSERT_TRUE(found->header.has_value());
  EXPECT_EQ(found->header->part_number, 2);
  EXPECT_EQ(next_line_of(*found), 25);
  EXPECT_TRUE(events_.log.empty());
}

// A part saved as "REPORT (1).L02" beside an older REPORT.L02 of another encoding is read from
// the newer file, and said to be.
TEST_F(CatalogTest, PartSavedByAMailClientBesideAnOlderOneOfAnotherVersion) {
  SequenceLayout other = layout();
  other.lines_per_part = 20;
  put("REPORT.L02", Sequence::encoded(DATA, other).part(1));
  put("REPORT (1).L02", parts_.part(1));
  std::optional<FoundPart> found;
  ASSERT_EQ(find("REPORT.L02", found), PartSearch::FOUND);
  EXPECT_EQ(next_line_of(*found), 25);
  EXPECT_EQ(events_.log, std::vector<std::string>{"REPORT.L02 read from REPORT (1).L02"});
}

TEST_F(CatalogTest, OnlyAPartOfAnotherVersion) {
  SequenceLayout other = layout();
  other.lines_per_part = 20;
  put("REPORT.L02", Sequence::encoded(DATA, other).part(1));
  std::optional<FoundPart> found;
  EXPECT_EQ(find("REPORT.L02", found), PartSearch::OTHER_VERSION);
  EXPECT_FALSE(found.has_value());
}

TEST_F(CatalogTest, FindsAPartByItsHeaderInAFileOfAnotherName) {
  put("REPORT for the club.txt", parts_.part(2));
  put("REPORT.TXT", parts_.part(2));  // the data file's name is never taken for a part
  std::optional<FoundPart> found;
  ASSERT_EQ(find("REPORT.L03", found), PartSearch::FOUND);
  EXPECT_EQ(next_line_of(*found), 50);
  EXPECT_EQ(events_.log, std::vector<std::string>{"REPORT.L03 read from REPORT for the club.txt"});
  std::optional<FoundPart> none;
  EXPECT_EQ(find("REPORT.L02", none), PartSearch::NONE);
}

// A part whose header was lost is found where it can be placed by its number alone, and not
// found where it cannot.
TEST_F(CatalogTest, PartWithoutHeader) {
  Part headless = parts_.part(1);
  headless.lines[0] = "lost\n";
  put("REPORT.L02", headless);
  std::optional<FoundPart> placed;
  ASSERT_EQ(find("REPORT.L02", placed, true), PartSearch::FOUND);
  EXPECT_FALSE(placed->header.has_value());
  std::optional<FoundPart> unplaced;
  EXPECT_EQ(find("REPORT.L02", unplaced, false), PartSearch::NONE);
  EXPECT_EQ(events_.log,
            (std::vector<std::string>{"REPORT.L02 has no header", "REPORT.L02 has no header"}));
}

// Parts 1 and 3 in one file: after part 1 the file holds no part 2, but part 3 is kept for its
// turn and then read from there.
TEST_F(CatalogTest, LaterPartInTheFileOfAnEarlierOneIsReadInItsTurn) {
  dir_.write("REPORT.L01", parts_.part(0).bytes() + parts_.part(2).bytes());
  std::optional<platform::LineReader> stream = platform::LineReader::open("REPORT.L01", 8192);
  ASSERT_TRUE(stream);
  const parts::PartHeader& part_one = parts_.part(0).header;
  PartRequest current{SourceId::PRIMARY, "REPORT.L01", version_, in_force_, last_path_};
  EXPECT_FALSE(catalog_.next_in_file(current, part_one, *stream));
  std::optional<FoundPart> found;
  ASSERT_EQ(find("REPORT.L03", found), PartSearch::FOUND);
  EXPECT_EQ(next_line_of(*found), 50);
  EXPECT_EQ(events_.log, std::vector<std::string>{"REPORT.L03 read from REPORT.L01"});
}

TEST_F(CatalogTest, NextPartInTheSameFileIsTakenFromThere) {
  dir_.write("REPORT.L01", parts_.part(0).bytes() + parts_.part(1).bytes());
  std::optional<platform::LineReader> stream = platform::LineReader::open("REPORT.L01", 8192);
  ASSERT_TRUE(stream);
  PartRequest current{SourceId::PRIMARY, "REPORT.L01", version_, in_force_, last_path_};
  const std::optional<parts::PartHeader> next =
      catalog_.next_in_file(current, parts_.part(0).header, *stream);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->part_number, 2);
  EXPECT_EQ(next->first_line, 25);
}

TEST_F(CatalogTest, NoPartBeforeTheOneTheFileWasFoundForIsTakenFromIt) {
  dir_.write("REPORT.L03", parts_.part(0).bytes() + parts_.part(1).bytes());
  std::optional<platform::LineReader> stream = platform::LineReader::open("REPORT.L03", 8192);
  ASSERT_TRUE(stream);
  PartRequest current{SourceId::PRIMARY, "REPORT.L03", version_, in_force_, last_path_};
  EXPECT_FALSE(catalog_.next_in_file(current, parts_.part(0).header, *stream));
}

TEST_F(CatalogTest, FirstPartFoundByItsHeaderOnlyWhenAsked) {
  put("Report from the field.txt", parts_.part(0));
  put("Report of another kind.txt", parts_.part(1));
  EXPECT_EQ(catalog_.first_part_file("REPORT.L01", false), std::nullopt);
  EXPECT_EQ(catalog_.first_part_file("REPORT.L01", true), "Report from the field.txt");
  EXPECT_EQ(catalog_.first_part_file("REPORT.C01", true), std::nullopt);
}

}  // namespace
}  // namespace korvex::decoder::testing
