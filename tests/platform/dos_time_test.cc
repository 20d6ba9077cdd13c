// Packed DOS dates and times in a fixed time zone: known stamps, the 2-second rounding, the
// clamps at 1980 and 2107, round trips through summer time, and file modification times (the
// times on the disk are looked at in dos_time_posix_test.cc and files_windows_test.cc).
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace korvex::platform {
namespace {

using support::TempDir;
using support::TimeZone;

constexpr std::uint32_t FIRST_STAMP = 0x00210000;  // 1980-01-01 00:00:00
constexpr std::uint32_t LAST_STAMP = 0xFF9FBF7D;   // 2107-12-31 23:59:58
constexpr std::time_t EPOCH_1980_UTC = 315532800;

constexpr std::uint32_t stamp(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>((((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}
static_assert(stamp(1980, 1, 1, 0, 0, 0) == FIRST_STAMP);
static_assert(stamp(2107, 12, 31, 23, 59, 58) == LAST_STAMP);

// The cases run inside a zone of the suite's own, so that the zones of the cases never give way
// to the machine's zone between them: the C runtime of Windows under wine keeps the summer-time
// rules of the machine's zone once it has read them (TZ unset), whatever TZ says later.
class DosTimeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite_zone_ = std::make_unique<TimeZone>("UTC0"); }
  static void TearDownTestSuite() { suite_zone_.reset(); }

 private:
  static std::unique_ptr<TimeZone> suite_zone_;
};

std::unique_ptr<TimeZone> DosTimeTest::suite_zone_;

struct StampCase {
  std::time_t t;
  std::uint32_t expected;
};

TEST_F(DosTimeTest, StampsOfKnownTimesInUtc) {
  const TimeZone utc("UTC0");
  const StampCase cases[] = {
      {EPOCH_1980_UTC, FIRST_STAMP},
      {EPOCH_1980_UTC + 1, FIRST_STAMP},  // odd seconds round down
      {EPOCH_1980_UTC + 2, FIRST_STAMP + 1},
      {EPOCH_1980_UTC - 1, FIRST_STAMP},  // 1979 clamps to the first stamp
      {0, FIRST_STAMP},
      {-86400LL * 365 * 100, FIRST_STAMP},
      {1709214330, stamp(2024, 2, 29, 13, 45, 30)},  // leap day
      {1709214331, stamp(2024, 2, 29, 13, 45, 30)},
      {951782399, stamp(2000, 2, 28, 23, 59, 58)},
      {4354819198, LAST_STAMP},  // 2107-12-31 23:59:58
      {4354819199, LAST_STAMP},
      {4354819200, LAST_STAMP},  // 2108 clamps to the last stamp
      {std::numeric_limits<std::time_t>::max(), LAST_STAMP},
      {std::numeric_limits<std::time_t>::min(), FIRST_STAMP},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(dos_stamp_from_time(c.t), c.expected);
  }
  EXPECT_EQ(time_from_dos_stamp(FIRST_STAMP), EPOCH_1980_UTC);
  EXPECT_EQ(time_from_dos_stamp(stamp(2024, 2, 29, 13, 45, 30)), 1709214330);
  EXPECT_EQ(time_from_dos_stamp(LAST_STAMP), 4354819198);
}

TEST_F(DosTimeTest, UsesLocalTime) {
  const TimeZone east("JST-9");  // nine hours ahead of UTC, no summer time
  EXPECT_EQ(dos_stamp_from_time(1709214330), stamp(2024, 2, 29, 22, 45, 30));
  // 1980-01-01 00:00 local is nine hours before the UTC epoch of that day.
  EXPECT_EQ(dos_stamp_from_time(EPOCH_1980_UTC - 9 * 3600), FIRST_STAMP);
  EXPECT_EQ(dos_stamp_from_time(EPOCH_1980_UTC - 9 * 3600 - 2), FIRST_STAMP);
  EXPECT_EQ(time_from_dos_stamp(FIRST_STAMP), EPOCH_1980_UTC - 9 * 3600);
}

TEST_F(DosTimeTest, RoundTripsInAZoneWithSummerTime) {
  const TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::uint32_t stamps[] = {
      FIRST_STAMP,
      stamp(1999, 12, 31, 23, 59, 58),
      stamp(2024, 7, 15, 12, 0, 0),    // summer time
      stamp(2024, 1, 15, 12, 0, 0),    // winter time
      stamp(2024, 3, 31, 3, 30, 0),    // the first hour of summer time
      stamp(2024, 10, 27, 1, 59, 58),  // just before the clocks go back
      stamp(2100, 2, 28, 6, 7, 8),
      LAST_STAMP,
  };
  for (std::uint32_t s : stamps) {
    SCOPED_TRACE(s);
    const std::time_t t = time_from_dos_stamp(s);
    EXPECT_EQ(dos_stamp_from_time(t), s);
    EXPECT_EQ(time_from_dos_stamp(dos_stamp_from_time(t)), t);
  }
  // Noon local is 10:00 UTC in summer and 11:00 UTC in winter.
  EXPECT_EQ(time_from_dos_stamp(stamp(2024, 7, 15, 12, 0, 0)) % 86400, 10 * 3600);
  EXPECT_EQ(time_from_dos_stamp(stamp(2024, 1, 15, 12, 0, 0)) % 86400, 11 * 3600);
}

TEST_F(DosTimeTest, OutOfRangeFieldsFromADamagedHeaderStayHarmless) {
  const TimeZone utc("UTC0");
  // Month 15, day 31, hour 31, minute 63, second 62: the fields fold over into later units.
  const std::uint32_t wild = (0x7Fu << 25) | (15u << 21) | (31u << 16) | 0xFFFF;
  const std::time_t t = time_from_dos_stamp(wild);
  EXPECT_NE(t, static_cast<std::time_t>(-1));
  EXPECT_EQ(dos_stamp_from_time(t), LAST_STAMP);
  // Month 0 and day 0 fold back into the year before.
  EXPECT_EQ(time_from_dos_stamp(stamp(1990, 0, 0, 0, 0, 0)),
            time_from_dos_stamp(stamp(1989, 11, 30, 0, 0, 0)));
}

TEST_F(DosTimeTest, SecondsOnTheClockCountAcrossDaysAndMonthsAndIgnoreTheZone) {
  // Summer time begins on 2024-03-31 at 02:00: 01:30 and 03:30 local are one hour apart in
  // time, but two on the clock.
  const TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(dos_stamp_seconds(FIRST_STAMP), 0);
  EXPECT_EQ(dos_stamp_seconds(stamp(1980, 3, 1, 0, 0, 2)), (31 + 29) * 86400 + 2);
  const struct {
    std::uint32_t from, to;
    std::int64_t seconds;
  } distances[] = {
      {stamp(2024, 2, 29, 23, 30, 10), stamp(2024, 3, 1, 0, 30, 10), 3600},
      {stamp(2023, 2, 28, 23, 30, 10), stamp(2023, 3, 1, 0, 30, 10), 3600},
      {stamp(2023, 12, 31, 23, 59, 58), stamp(2024, 1, 1, 0, 59, 58), 3600},
      {stamp(2024, 3, 31, 1, 30, 0), stamp(2024, 3, 31, 3, 30, 0), 7200},
      {stamp(2023, 5, 6, 10, 20, 30), stamp(2023, 5, 6, 10, 20, 28), -2},
      {FIRST_STAMP, LAST_STAMP, 4354819198 - EPOCH_1980_UTC},
  };
  for (const auto& d : distances) {
    SCOPED_TRACE(d.to);
    ASSERT_TRUE(dos_stamp_seconds(d.from) && dos_stamp_seconds(d.to));
    EXPECT_EQ(*dos_stamp_seconds(d.to) - *dos_stamp_seconds(d.from), d.seconds);
  }
  for (const std::uint32_t wild :
       {stamp(2024, 0, 1, 0, 0, 0), stamp(2024, 13, 1, 0, 0, 0), stamp(2023, 2, 29, 0, 0, 0),
        stamp(2024, 4, 0, 0, 0, 0), stamp(2024, 1, 1, 24, 0, 0), stamp(2024, 1, 1, 0, 60, 0),
        stamp(2024, 1, 1, 0, 0, 60)}) {
    EXPECT_EQ(dos_stamp_seconds(wild), std::nullopt) << wild;
  }
}

TEST_F(DosTimeTest, FileModificationTimeIsSetAndRead) {
  const TimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  TempDir dir;
  const std::string path = dir.write("report.txt", "x");
  for (std::uint32_t s :
       {stamp(1994, 6, 1, 8, 30, 16), FIRST_STAMP, stamp(2038, 1, 19, 4, 14, 8)}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(set_file_dos_stamp(path, s));
    EXPECT_EQ(file_dos_stamp(path), s);
  }
  EXPECT_FALSE(file_dos_stamp(dir.file("missing")).has_value());
  EXPECT_FALSE(set_file_dos_stamp(dir.file("missing"), FIRST_STAMP));
}

}  // namespace
}  // namespace korvex::platform
