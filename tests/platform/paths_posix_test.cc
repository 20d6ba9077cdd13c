// Lookups that ignore case among names that differ only in case, links and devices: the
// behaviour of a case-sensitive POSIX file system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// Entries of one directory that differ only in case need a file system that keeps them apart,
// since otherwise the three "data" writes would land in one file. A lookup returns the directory
// joined to the name as stored, not as asked for.
TEST(PathsTest, FindsNamesIgnoringCaseExactNameFirst) {
  TempDir dir;
  dir.write("Report.L01", "");
  dir.write("data.TXT", "");
  dir.write("DATA.txt", "");
  dir.write("Data.Txt", "");
  const std::string d = dir.path();
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L01"), d + "/Report.L01");
  EXPECT_EQ(find_ignoring_case(d, "Report.L01"), d + "/Report.L01");
  EXPECT_EQ(find_ignoring_case(d, "Data.Txt"), d + "/Data.Txt") << "the exact name wins";
  // No entry is spelled DATA.TXT, so all three "data" names match. DATA.txt comes before Data.Txt
  // because "A" is 0x41 and "a" is 0x61, and data.TXT is last because "d" sorts after "D".
  EXPECT_EQ(find_ignoring_case(d, "DATA.TXT"), d + "/DATA.txt") << "first in byte order";
  // A directory given with its slash must not gain a second one in the result.
  EXPECT_EQ(find_ignoring_case(d + "/", "report.l01"), d + "/Report.L01");
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L02"), std::nullopt);
  // The whole name has to match: REPORT.L0 is only the beginning of Report.L01.
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L0"), std::nullopt);
  EXPECT_EQ(find_ignoring_case(d + "/missing", "REPORT.L01"), std::nullopt);
}

TEST(PathsTest, RegularLookupPassesOverOtherEntries) {
  TempDir dir;
  const std::string d = dir.path();
  ASSERT_TRUE(std::filesystem::create_directory(d + "/korvex.ovl"));
  // The assertion also checks the file system: create_directory returns false if the name already
  // reaches korvex.ovl.
  ASSERT_TRUE(std::filesystem::create_directory(d + "/KORVEX.OVL"));
  dir.write("Korvex.Ovl", "");
  EXPECT_EQ(find_ignoring_case(d, "korvex.ovl"), d + "/korvex.ovl");
  // Two directories stand in the way, one with the exact name and one first in byte order. Neither
  // may hide the regular file behind them.
  EXPECT_EQ(find_regular_ignoring_case(d, "korvex.ovl"), d + "/Korvex.Ovl");
  std::filesystem::remove(d + "/Korvex.Ovl");
  EXPECT_EQ(find_regular_ignoring_case(d, "korvex.ovl"), std::nullopt);
}

TEST(PathsTest, ListsTheRegularFilesInByteOrder) {
  TempDir dir(TempDir::MAKE_CURRENT);
  dir.write("b.txt", "");
  dir.write("B.txt", "");
  dir.write("a.txt", "");
  ASSERT_TRUE(std::filesystem::create_directory("c.txt"));
  // Links count by what they lead to: link.txt reaches a regular file and is listed, while the
  // dangling link and the one to a directory are left out.
  std::filesystem::create_symlink("a.txt", "link.txt");
  std::filesystem::create_symlink("gone.txt", "dangling.txt");
  std::filesystem::create_symlink("c.txt", "dir-link.txt");
  const std::vector<std::string> expected = {"B.txt", "a.txt", "b.txt", "link.txt"};
  EXPECT_EQ(regular_file_names(""), expected);
  EXPECT_EQ(regular_file_names(dir.path()), expected);
  EXPECT_EQ(regular_file_names("missing"), std::vector<std::string>{});
}

// The index lists the directory once: names that appear later are found by their exact name
// only, and names outside its prefixes are looked up as find_ignoring_case does.
TEST(DirectoryIndexTest, ListsOnceAndStillFindsExactNamesThatAppearLater) {
  TempDir dir;
  dir.write("Report.L01", "");
  dir.write("report.l02", "");
  dir.write("REPORT.l02", "");
  dir.write("other.txt", "");
  const std::string d = dir.path();
  // The prefixes select entries whatever their case, so "REPORT." covers report.l02 too.
  DirectoryIndex index(d, {"REPORT.", "korvex.ovl"});
  EXPECT_EQ(index.find("REPORT.L01"), d + "/Report.L01");
  EXPECT_EQ(index.find("REPORT.L02"), d + "/REPORT.l02") << "first in byte order";
  EXPECT_EQ(index.find("REPORT.L03"), std::nullopt);
  // This name was just looked up in vain, so the next lookup also shows that a miss is not
  // remembered.
  dir.write("REPORT.L03", "");
  dir.write("report.l04", "");
  EXPECT_EQ(index.find("REPORT.L03"), d + "/REPORT.L03") << "the exact name is looked at";
  EXPECT_EQ(index.find("REPORT.L04"), std::nullopt) << "the listing was made before";
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L04"), d + "/report.l04");
  EXPECT_EQ(index.find("OTHER.TXT"), d + "/other.txt") << "outside the prefixes: its own lookup";
  ASSERT_TRUE(std::filesystem::create_directory(d + "/KORVEX.OVL"));
  dir.write("Korvex.ovl", "");
  // The first index listed the directory before these korvex.ovl entries existed, so a new one is
  // needed to see them.
  DirectoryIndex fresh(d, {"REPORT.", "korvex.ovl"});
  EXPECT_EQ(fresh.find_regular("korvex.ovl"), d + "/Korvex.ovl");
  // Bare names come back in byte order, so REPORT.L03 precedes REPORT.l02: "L" is 0x4C and "l" is
  // 0x6C, which decides before the digits do.
  EXPECT_EQ(fresh.names_beginning("report.l0"),
            (std::vector<std::string>{"REPORT.L03", "REPORT.l02", "Report.L01", "report.l02",
                                      "report.l04"}));
}

TEST(PathsTest, FileQueries) {
  TempDir dir;
  const std::string a = dir.write("a.dat", "12345");
  const std::string b = dir.write("b.dat", "");
  const std::string link = dir.file("link.dat");
  // This is a hard link, a second name for the same file. The "::" is needed because the local
  // variable hides the function.
  ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);

  EXPECT_TRUE(file_exists(a));
  EXPECT_FALSE(file_exists(dir.file("none")));
  EXPECT_EQ(file_size(a), 5);
  EXPECT_EQ(file_size(b), 0);
  EXPECT_EQ(file_size(dir.file("none")), std::nullopt);

  // Without this assertion the next comparison would also hold if both identities were missing, as
  // two empty optionals are equal.
  ASSERT_TRUE(file_identity(a).has_value());
  EXPECT_EQ(file_identity(a), file_identity(link)) << "two names of one file";
  EXPECT_NE(file_identity(a), file_identity(b));
  EXPECT_EQ(file_identity(dir.file("none")), std::nullopt);

  const std::string dangling = dir.file("dangling");
  // The target is relative to the link's own directory, where nothing is called "none".
  ASSERT_EQ(symlink("none", dangling.c_str()), 0);
  EXPECT_FALSE(file_exists(dangling));
  EXPECT_TRUE(entry_exists(dangling)) << "a dangling link stands at its name";
  EXPECT_FALSE(entry_exists(dir.file("none")));
  EXPECT_FALSE(is_special_file(a));
  EXPECT_FALSE(is_special_file(dir.path()));
  EXPECT_TRUE(is_special_file("/dev/null"));

  EXPECT_TRUE(remove_file(a));
  EXPECT_FALSE(file_exists(a));
  EXPECT_FALSE(remove_file(a));
}

}  // namespace
}  // namespace korvex::platform
