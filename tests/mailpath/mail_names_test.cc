// The names mail clients and browsers save parts under, matched against a part's 8.3 name, and
// the lookup of such a name in a directory listing.
#include "mailpath/mail_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvex::mailpath {
namespace {

TEST(MailNames, AddedSuffixesCopyNumbersAndAnyCase) {
  for (const char* name :
       {"REPORT.L02", "report.l02", "report.l02.txt", "REPORT.L02.EML", "REPORT (1).L02",
        "report (12).l02.txt", "report.l02 (2).eml", "report.l02.txt (3)", "Report.L02"}) {
    EXPECT_TRUE(is_mail_name_of(name, "REPORT.L02")) << name;
    EXPECT_TRUE(is_mail_name_of_any_part(name, "REPORT")) << name;
  }
  for (const char* name :
       {"REPORT.L03", "REPORTS.L02", "REPORT.L02.doc", "REPORT.L02x", "REPORT ().L02",
        "REPORT (1.L02", "REPORT.L02.txt.txt", "REPORT.L0", "xREPORT.L02", "REPORT.L02 (1) (2)"}) {
    EXPECT_FALSE(is_mail_name_of(name, "REPORT.L02")) << name;
  }
  EXPECT_TRUE(is_mail_name_of_any_part("report.c0f.eml", "REPORT"));
  EXPECT_TRUE(is_mail_name_of_any_part("Report (1).R01.txt", "REPORT"));
  EXPECT_TRUE(is_mail_name_of_any_part("report.r02", "REPORT", "R"));
  EXPECT_FALSE(is_mail_name_of_any_part("report.l02", "REPORT", "R"));
  // Names that only the headers can tell: the lookup by name leaves them to that one.
  for (const char* name :
       {"REPORT.TXT", "REPORT.ERR", "REPORT.EML", "report part 2.txt", "REPORT.L1", "REPORT.X01"}) {
    EXPECT_FALSE(is_mail_name_of_any_part(name, "REPORT")) << name;
  }
}

TEST(MailNames, TheLookupTakesTheFirstRegularFileInByteOrder) {
  support::TempDir dir;
  dir.write("report.l02.txt", "b");
  dir.write("REPORT (1).L02", "a");
  dir.subdirectory("REPORT.L03.txt");
  platform::DirectoryIndex names(dir.path(), {"REPORT"});
  EXPECT_EQ(find_mail_name(names, "REPORT.L02"), dir.file("REPORT (1).L02"));
  EXPECT_EQ(find_mail_names(names, "REPORT.L02"),
            (std::vector<std::string>{dir.file("REPORT (1).L02"), dir.file("report.l02.txt")}));
  EXPECT_EQ(find_mail_names(names, "REPORT.L03"), std::vector<std::string>{});
  EXPECT_EQ(find_mail_name(names, "REPORT.L03"), std::nullopt);
  EXPECT_EQ(find_mail_name(names, "REPORT.L04"), std::nullopt);
}

}  // namespace
}  // namespace korvex::mailpath
