// UTF-8 inside the program, UTF-16 at the Win32 calls: the conversions, the long form of a path,
// and the errno that a Win32 error stands for. Internal to platform/windows.
#pragma once

#include <windows.h>

#include <ctime>
#include <string>
#include <string_view>

namespace korvex::platform {

// `text` (UTF-8) as UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::wstring widen(std::string_view text);
// `text` (UTF-16) as UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// `path` as the Win32 calls take it: UTF-16, and in the \\?\ form (absolute, with "\" between
// its names) when it is too long for the plain form, so that long paths work everywhere.
std::wstring win32_path(const std::string& path);

// Sets errno to what `error` (GetLastError()) means, for the reports that name the system's
// reason; returns `error`.
DWORD set_errno_from(DWORD error);

// FILETIME and time_t, both in UTC.
std::time_t time_from_file_time(const FILETIME& time);
FILETIME file_time_from_time(std::time_t time);

// The Win32 handle of a descriptor of platform/fd_io.h, or INVALID_HANDLE_VALUE.
HANDLE handle_of(int fd);
// A descriptor that owns `handle`; -1 (and the handle closed) when none can be had.
int descriptor_for(HANDLE handle);

}  // namespace korvex::platform
