// The part catalog where a device stands under a part's name: it is never read, and said so.
// POSIX: a link to /dev/null.
#include <gtest/gtest.h>

#include <filesystem>

#include "decoder/catalog_fixture.h"

namespace korvex::decoder::testing {
namespace {

TEST_F(CatalogTest, DeviceUnderThePartsNameIsNotRead) {
  std::filesystem::create_symlink("/dev/null", dir_.file("REPORT.L02"));
  std::optional<FoundPart> found;
  EXPECT_EQ(find("REPORT.L02", found), PartSearch::NONE);
  EXPECT_EQ(events_.log, std::vector<std::string>{"REPORT.L02 is not a regular file"});
}

}  // namespace
}  // namespace korvex::decoder::testing
