// The times that a stamp gives a file, as stat(2) shows them: modification and access time both.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos_time.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace korvex::platform {
namespace {

TEST(DosTimeOnDisk, StampSetsModificationAndAccessTime) {
  const support::TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  support::TempDir dir;
  const std::string path = dir.write("report.txt", "x");
  // 1994-06-01 08:30:16, the first stamp (1980), 2038-01-19 04:14:08.
  for (std::uint32_t s : {0x1CC143C8u, 0x00210000u, 0x743321C4u}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(set_file_dos_stamp(path, s));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, time_from_dos_stamp(s));
    EXPECT_EQ(info.st_atime, time_from_dos_stamp(s));
  }
}

}  // namespace
}  // namespace korvex::platform
