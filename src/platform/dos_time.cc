// Conversion between time_t and the packed DOS date and time, and file modification times.
// Headers carry these stamps; the decoder gives a restored file its original date back.
#include "platform/dos_time.h"

#include <chrono>
#include <cstdio>

#include "platform/system_calls.h"

namespace korvex::platform {

namespace {

constexpr int DOS_EPOCH_YEAR = 1980;
constexpr int DOS_LAST_YEAR = DOS_EPOCH_YEAR + 127;  // seven bits of year

constexpr std::uint32_t pack_stamp(int year, int month, int day, int hour, int minute, int second) {
  const std::uint32_t date =
      static_cast<std::uint32_t>(((year - DOS_EPOCH_YEAR) << 9) | (month << 5) | day);
  const std::uint32_t time =
      static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// The fields of a stamp as they stand, unchecked.
struct StampFields {
  int year, month, day, hour, minute, second;
};

constexpr StampFields unpack_stamp(std::uint32_t stamp) {
  return {static_cast<int>(stamp >> 25) + DOS_EPOCH_YEAR, static_cast<int>((stamp >> 21) & 0x0F),
          static_cast<int>((stamp >> 16) & 0x1F),         static_cast<int>((stamp >> 11) & 0x1F),
          static_cast<int>((stamp >> 5) & 0x3F),          static_cast<int>(stamp & 0x1F) * 2};
}

constexpr std::uint32_t FIRST_STAMP = pack_stamp(DOS_EPOCH_YEAR, 1, 1, 0, 0, 0);
constexpr std::uint32_t LAST_STAMP = pack_stamp(DOS_LAST_YEAR, 12, 31, 23, 59, 58);
static_assert(FIRST_STAMP == 0x00210000);
static_assert(LAST_STAMP == 0xFF9FBF7D);
static_assert(unpack_stamp(LAST_STAMP).year == DOS_LAST_YEAR &&
              unpack_stamp(LAST_STAMP).day == 31 && unpack_stamp(LAST_STAMP).second == 58);

}  // namespace

std::uint32_t dos_stamp_from_time(std::time_t t) {
  std::tm local{};
  if (!system::local_time(t, local)) return t < 0 ? FIRST_STAMP : LAST_STAMP;
  const int year = local.tm_year + 1900;
  if (year < DOS_EPOCH_YEAR) return FIRST_STAMP;
  if (year > DOS_LAST_YEAR) return LAST_STAMP;
  // A leap second (tm_sec 60) counts as the last even second of its minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return pack_stamp(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second);
}

std::time_t time_from_dos_stamp(std::uint32_t stamp) {
  // Stamps come from headers received over the channel, so the fields may be out of range
  // (month 0 or 15, second 62): they are folded into the neighbouring unit, which is harmless.
  const StampFields fields = unpack_stamp(stamp);
  std::tm local{};
  local.tm_year = fields.year - 1900;
  local.tm_mon = fields.month - 1;
  local.tm_mday = fields.day;
  local.tm_hour = fields.hour;
  local.tm_min = fields.minute;
  local.tm_sec = fields.second;
  local.tm_isdst = -1;  // let the time zone rules decide whether summer time applies
  return system::time_from_local(local);
}

std::string stamp_text(std::uint32_t stamp) {
  const StampFields f = unpack_stamp(stamp);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

std::optional<std::int64_t> dos_stamp_seconds(std::uint32_t stamp) {
  using namespace std::chrono;
  const StampFields fields = unpack_stamp(stamp);
  const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                            day{static_cast<unsigned>(fields.day)}};
  if (!date.ok() || fields.hour > 23 || fields.minute > 59 || fields.second > 59) {
    return std::nullopt;
  }
  const days since_epoch = sys_days{date} - sys_days{year{DOS_EPOCH_YEAR} / January / 1};
  return static_cast<std::int64_t>(since_epoch.count()) * 86400 + fields.hour * 3600 +
         fields.minute * 60 + fields.second;
}

std::optional<std::uint32_t> file_dos_stamp(const std::string& path) {
  const std::optional<system::EntryInfo> info = system::entry_info(path, true);
  if (!info) return std::nullopt;
  return dos_stamp_from_time(info->modified);
}

bool set_file_dos_stamp(const std::string& path, std::uint32_t stamp) {
  const std::time_t t = time_from_dos_stamp(stamp);
  if (t == static_cast<std::time_t>(-1)) return false;
  return system::set_file_time(path, t);
}

}  // namespace korvex::platform
