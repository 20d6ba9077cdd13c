// The naming scheme of a job's files: part numbers in two hexadecimal digits, the request and
// merge names, the names that may be created from a header, the hidden name of an output.
#include "parts/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvex::parts {
namespace {

TEST(PartNames, NumbersAreTwoUpperCaseHexadecimalDigits) {
  EXPECT_EQ(part_file_name("REPORT", ENCODED_LETTER, 1), "REPORT.L01");
  EXPECT_EQ(part_file_name("REPORT", CORRECTION_LETTER, 0), "REPORT.C00");
  EXPECT_EQ(part_file_name("R", ENCODED_LETTER, MAX_PARTS), "R.LFF");
  EXPECT_EQ(merge_file_name("REPORT"), "REPORT.L00");
  EXPECT_EQ(request_file_name("REPORT"), "REPORT.ERR");
}

// LXY has no hexadecimal digits and counts as 0, so L01 follows it; a name with too short an
// extension, or none, comes back unchanged. The letter keeps its case while new digits are upper
// case (l0a to l0B), and LFF wraps to L00 without an error.
TEST(PartNames, NextAndNumberReadTheDigitsInEitherCase) {
  struct Case {
    const char* name;
    int number;
    const char* next;
  };
  const Case cases[] = {{"R.L09", 9, "R.L0A"},   {"R.C0F", 15, "R.C10"},  {"R.l0a", 10, "R.l0B"},
                        {"R.LFE", 254, "R.LFF"}, {"R.LFF", 255, "R.L00"}, {"R.LXY", 0, "R.L01"},
                        {"R.L1", 0, "R.L1"},     {"NODOT", 0, "NODOT"}};
  for (const Case& c : cases) {
    EXPECT_EQ(part_number_of(c.name), c.number) << c.name;
    EXPECT_EQ(next_part_name(c.name), c.next) << c.name;
  }
}

TEST(PlainNames, OnlyShortNamesWithoutPathOrControlCharacters) {
  for (const char* good : {"R", "REPORT.TXT", "A-B_C.1", "12345678.123"}) {
    EXPECT_TRUE(is_plain_name(good)) << good;
  }
  // The name with nine characters before the dot fails where the one with eight passes; 0x7F and
  // bytes above ASCII are refused as well.
  for (const char* bad : {"", ".HIDDEN", "A..B", "DIR/FILE", "DIR\\FILE", "SPACE D", "TAB\tX",
                          "123456789.123", "NAME\x7F", "\xC4RGER"}) {
    EXPECT_FALSE(is_plain_name(bad)) << bad;
  }
}

// Every 8.3 name is one that a receiver restores, stays itself when mapped again, and fits; the
// changes beyond case are said.
TEST(DosNames, MappedNamesAreRestorableAndStable) {
  const struct {
    const char* name;
    const char* dos;
    const char* changes;
  } cases[] = {
      {"report.txt", "REPORT.TXT", ""},
      {"my report.txt", "MY_REPOR.TXT", "does not fit 8.3"},
      {"report.tar.gz", "REPORT_T.GZ", "does not fit 8.3"},
      {"con", "CON_", "is the name of a device on DOS and Windows"},
      {"CON.txt", "CON_.TXT", "is the name of a device on DOS and Windows"},
      {"com9.a", "COM9_.A", "is the name of a device on DOS and Windows"},
      {"lpt1.text", "LPT1_.TEX", "does not fit 8.3, is the name of a device on DOS and Windows"},
      {"com0.txt", "COM0.TXT", ""},
      {"conin$", "CONIN$_", "is the name of a device on DOS and Windows"},
      {"CONOUT$.txt", "CONOUT$_.TXT", "is the name of a device on DOS and Windows"},
      {"Clock$.x", "CLOCK$_.X", "is the name of a device on DOS and Windows"},
      {"conout$x", "CONOUT$X", ""},
      {"conx.txt", "CONX.TXT", ""},
      {"con .txt", "CON_.TXT", "does not fit 8.3"},
      {"-x.txt", "_X.TXT", "begins with \"-\""},
      {"--", "_-", "begins with \"-\""},
      {"-", "_", "begins with \"-\""},
      {"x-.txt", "X-.TXT", ""},
      {"a*b?.t:t", "A_B_.T_T", "does not fit 8.3"},
      {".profile", "_.PRO", "does not fit 8.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dos = dos_name(c.name).full();
    EXPECT_EQ(dos, c.dos);
    EXPECT_EQ(dos_name_changes(c.name), c.changes);
    EXPECT_EQ(fits_dos_name(c.name), std::string_view(c.changes).empty());
    EXPECT_EQ(data_name_fault(dos, dos_name(c.name).base, "korvex.ovl"), std::nullopt);
    EXPECT_EQ(dos_name(dos).full(), dos);
    EXPECT_TRUE(fits_dos_name(dos));
  }
}

// The one rule of the encoder and the decoder for the name in the headers: what a receiver cannot
// restore, and what would replace the table file or one of the transfer's own files.
TEST(DataNames, TheRuleOfBothJobs) {
  constexpr std::string_view DEVICE = "is the name of a device on DOS and Windows";
  constexpr std::string_view OWN = "is the name of one of its own parts";
  const struct {
    const char* name;
    std::optional<std::string_view> fault;
  } cases[] = {
      {"REPORT.TXT", std::nullopt},
      {"REPORT.L00", std::nullopt},
      {"CONIN$", DEVICE},
      {"conout$.txt", DEVICE},
      {"CLOCK$", DEVICE},
      {"COM1.X", DEVICE},
      {"-SAMPLE.TXT", "begins with \"-\" and would read as an option"},
      {"FOO.L01 ", "is not a plain file name"},
      {"A\x1B[2J", "is not a plain file name"},
      {"A;B", "holds a character that DOS file names cannot hold"},
      {"Korvex.OVL", "is the name of the table file"},
      {"report.l01", OWN},
      {"REPORT.CFF", OWN},
      {"REPORT.R0a", OWN},
      {"OTHER.L01", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data_name_fault(c.name, "REPORT", "korvex.ovl"), c.fault) << c.name;
  }
}

// Files named "NAME/" in the table are directories.
TEST(DosNameLookup, NameFirstThenCaseThenTheMapping) {
  const struct {
    std::vector<std::string> files;
    const char* name;
    std::vector<std::string> found;
    bool mapped;
  } cases[] = {
      {{"LONGFILE.TXT", "longfilename.txt"}, "LONGFILE.TXT", {"LONGFILE.TXT"}, false},
      {{"longfile.txt", "longfilename.txt"}, "LONGFILE.TXT", {"longfile.txt"}, false},
      {{"longfilename.txt"}, "LONGFILE.TXT", {"longfilename.txt"}, true},
      {{"report.tar.gz", "report.tar"}, "REPORT_T.GZ", {"report.tar.gz"}, true},
      {{"my report.txt"}, "MY_REPOR.TXT", {"my report.txt"}, true},
      {{"longfile_b.txt", "LONGFILE.TXT/", "longfile_a.txt", "longfile_c.txt/"},
       "LONGFILE.TXT",
       {"longfile_a.txt", "longfile_b.txt"},
       true},
      {{"longfilename.txt/"}, "LONGFILE.TXT", {}, false},
      {{"longfilename.txt"}, "LONGFILE.DOC", {}, false},
#ifndef _WIN32  // no file of a device's name can be made there
      {{"CON.txt", "aux.bin"}, "CON_.TXT", {"CON.txt"}, true},
#endif
      {{"-dash.txt"}, "_DASH.TXT", {"-dash.txt"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front());
    support::TempDir dir;
    for (const std::string& file : c.files) {
      if (file.back() == '/') {
        dir.subdirectory(file.substr(0, file.size() - 1));
      } else {
        dir.write(file, "");
      }
    }
    std::vector<std::string> expected;
    for (const std::string& name : c.found) expected.push_back(dir.file(name));
    const DosNameLookup lookup = find_by_dos_name(dir.path(), c.name);
    EXPECT_EQ(lookup.paths, expected);
    EXPECT_EQ(lookup.mapped, c.mapped);
  }
}

}  // namespace
}  // namespace korvex::parts
