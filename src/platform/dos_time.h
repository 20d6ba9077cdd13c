// Dates and times in the packed form of the DOS file system, in local time.
// The date word (year-1980, month, day) is the upper half, the time word (h, min, s/2) the lower.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace korvex::platform {

// 2-second resolution; times before 1980-01-01 00:00:00 clamp to it (and after 2107 to its end).
std::uint32_t dos_stamp_from_time(std::time_t t);
std::time_t time_from_dos_stamp(std::uint32_t stamp);

// The date and time that `stamp` holds, as seconds from 1980-01-01 00:00:00 on the same clock,
// without regard to time zone or summer time: stamps an hour apart on the clock lie 3600
// seconds apart across midnight or a month's end too. None when a field is out of range (month
// 13, February 30, hour 24, minute 60, second 60), as in a damaged header.
std::optional<std::int64_t> dos_stamp_seconds(std::uint32_t stamp);

// "YYYY-MM-DD HH:MM:SS": the fields of `stamp` as they stand, the local date and time of the file
// that the stamp was taken from.
std::string stamp_text(std::uint32_t stamp);

// The command of this system's shell that gives the file `path` the local date and time `stamp`
// as its modification time, `path` quoted for that shell: on POSIX
//   touch -d 'YYYY-MM-DD HH:MM:SS' 'PATH'
// and on Windows the PowerShell line
//   (Get-Item -LiteralPath 'PATH').LastWriteTime = 'YYYY-MM-DD HH:MM:SS'
std::string set_date_command(const std::string& path, std::uint32_t stamp);

// The modification time of a file as a stamp; none when the file cannot be examined.
std::optional<std::uint32_t> file_dos_stamp(const std::string& path);
// Sets the modification (and access) time of a file; false on failure.
bool set_file_dos_stamp(const std::string& path, std::uint32_t stamp);

}  // namespace korvex::platform
