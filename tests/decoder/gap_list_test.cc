// The gap list's figures for the end of a run: the ranges a request holds, and the parts the
// gaps fall in.
#include "decoder/gap_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex::decoder {
namespace {

TEST(GapList, PartsMissingAreTheTouchedOnesAndThoseLostWhole) {
  // Parts of 10 lines; the file's last line is 34, so part 4 holds lines 30 to 34.
  const struct {
    const char* what;
    std::vector<Gap> gaps;
    std::vector<int> touched, whole;
  } cases[] = {
      {"one line", {{12, 12}}, {2}, {}},
      {"a whole part", {{10, 19}}, {2}, {2}},
      {"across a part's end", {{8, 21}}, {1, 2, 3}, {2}},
      {"two gaps in one part", {{1, 2}, {5, 9}}, {1}, {}},
      {"the short last part whole", {{30, 34}}, {4}, {4}},
      {"all", {{0, 34}}, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PartsMissing parts = parts_missing(c.gaps, 10, 34);
    EXPECT_EQ(parts.touched, c.touched);
    EXPECT_EQ(parts.whole, c.whole);
  }
  EXPECT_EQ(lines_in(std::vector<Gap>{{1, 2}, {5, 9}}), 7);
}

TEST(GapList, WithinRangesBridgesTheShortestDistances) {
  const std::vector<Gap> gaps{{0, 0}, {10, 10}, {12, 12}, {30, 30}};
  EXPECT_EQ(within_ranges(gaps, 4), gaps);
  EXPECT_EQ(within_ranges(gaps, 3), (std::vector<Gap>{{0, 0}, {10, 12}, {30, 30}}));
  EXPECT_EQ(within_ranges(gaps, 2), (std::vector<Gap>{{0, 12}, {30, 30}}));
}

}  // namespace
}  // namespace korvex::decoder
