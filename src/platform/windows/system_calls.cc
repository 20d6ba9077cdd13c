// The system calls behind the portable sources of the platform layer, on Windows: file queries
// on handles, directory listings through FindFirstFileExW, dates, memory, processes, and the
// exclusive creation and replacing of output files. Every path is UTF-8 here and UTF-16 at the
// call.
#include "platform/system_calls.h"

#include <windows.h>
// After windows.h, which it needs.
#include <ntsecapi.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/windows/wide_text.h"

namespace korvex::platform::system {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Read and write for everyone, as the program writes its files on POSIX; a read-only file has
// no write permission.
constexpr std::uint32_t WRITABLE_PERMISSIONS = 0666;
constexpr std::uint32_t READ_ONLY_PERMISSIONS = 0444;

std::uint32_t permissions_of(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? READ_ONLY_PERMISSIONS : WRITABLE_PERMISSIONS;
}

// What the attributes of a file on a disk say it is; a reparse point (a symbolic link, a
// junction) counts as a link when it was not followed.
EntryKind kind_of(DWORD attributes, bool followed) {
  if (!followed && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::LINK;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::DIRECTORY;
  return EntryKind::REGULAR;
}

std::int64_t joined(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// The query by name alone, for a file that cannot be opened even for its attributes; it knows
// no identity and no links.
std::optional<EntryInfo> attributes_by_name(const std::wstring& path, bool follow) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    set_errno_from(GetLastError());
    return std::nullopt;
  }
  return EntryInfo{.kind = kind_of(data.dwFileAttributes, follow),
                   .size = joined(data.nFileSizeHigh, data.nFileSizeLow),
                   .links = 1,
                   .permissions = permissions_of(data.dwFileAttributes),
                   .modified = time_from_file_time(data.ftLastWriteTime)};
}

}  // namespace

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string> directory_entries(const std::string& directory) {
  std::vector<std::string> names;
  std::wstring pattern = win32_path(directory.empty() ? "." : directory);
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

std::optional<EntryInfo> entry_info(const std::string& path, bool follow) {
  const std::wstring wide = win32_path(path);
  // Opened for its attributes only, which no other program's sharing mode can refuse.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      set_errno_from(error);
      return std::nullopt;
    }
    return attributes_by_name(wide, follow);
  }
  std::optional<EntryInfo> result;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result = EntryInfo{.kind = EntryKind::SPECIAL, .links = 1, .permissions = WRITABLE_PERMISSIONS};
  } else if (GetFileInformationByHandle(handle, &info)) {
    result = EntryInfo{
        .kind = kind_of(info.dwFileAttributes, follow),
        .size = joined(info.nFileSizeHigh, info.nFileSizeLow),
        .device = info.dwVolumeSerialNumber,
        .inode = static_cast<std::uint64_t>(joined(info.nFileIndexHigh, info.nFileIndexLow)),
        .links = info.nNumberOfLinks,
        .permissions = permissions_of(info.dwFileAttributes),
        .modified = time_from_file_time(info.ftLastWriteTime)};
  } else {
    set_errno_from(GetLastError());
  }
  CloseHandle(handle);
  return result;
}

bool delete_file(const std::string& path) {
  if (DeleteFileW(win32_path(path).c_str())) return true;
  set_errno_from(GetLastError());
  return false;
}

std::string as_stored(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1])) --start;
  const std::string_view name = std::string_view(path).substr(start);
  if (name.empty() || name == "." || name == ".." || name.find_first_of("*?") != name.npos) {
    return path;
  }
  // A search for the name itself gives the entry's name as the directory holds it.
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW(win32_path(path).c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return path;
  FindClose(search);
  return path.substr(0, start) + narrow(entry.cFileName);
}

namespace {

// Local time on Windows follows the system's time zone with the summer-time rules of each year
// (as the time zone data do on POSIX), unless TZ is set in the C runtime's form ("CET-1CEST",
// "EST5EDT", "UTC0": three letters or more, then the hours to add to get UTC): the C runtime
// then reads it, as it does for every program. A zone name of the time zone database
// ("Europe/Berlin", which wine hands over from the host), which the C runtime would take for
// UTC, leaves the system's zone in force.
bool zone_from_environment() {
  const char* zone = std::getenv("TZ");
  if (zone == nullptr) return false;
  std::size_t letters = 0;
  while ((zone[letters] >= 'A' && zone[letters] <= 'Z') ||
         (zone[letters] >= 'a' && zone[letters] <= 'z')) {
    ++letters;
  }
  const char next = zone[letters];
  return letters >= 3 && (next == '+' || next == '-' || (next >= '0' && next <= '9'));
}

// The system's time zone with the rules it had in `year`; none when the system does not say.
std::optional<TIME_ZONE_INFORMATION> system_zone(int year) {
  DYNAMIC_TIME_ZONE_INFORMATION dynamic;
  TIME_ZONE_INFORMATION zone;
  if (GetDynamicTimeZoneInformation(&dynamic) != TIME_ZONE_ID_INVALID &&
      GetTimeZoneInformationForYear(static_cast<USHORT>(year), &dynamic, &zone)) {
    return zone;
  }
  if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
  return zone;
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool system_time_of(std::time_t t, SYSTEMTIME& time) {
  const FILETIME file_time = file_time_from_time(t);
  return FileTimeToSystemTime(&file_time, &time) != 0;
}

}  // namespace

bool local_time(std::time_t t, std::tm& local) {
  if (zone_from_environment()) return localtime_s(&local, &t) == 0;
  SYSTEMTIME utc;
  SYSTEMTIME here;
  if (!system_time_of(t, utc)) return false;
  const std::optional<TIME_ZONE_INFORMATION> zone = system_zone(utc.wYear);
  if (!zone || !SystemTimeToTzSpecificLocalTime(&*zone, &utc, &here)) return false;
  local = std::tm{};
  local.tm_year = here.wYear - 1900;
  local.tm_mon = here.wMonth - 1;
  local.tm_mday = here.wDay;
  local.tm_hour = here.wHour;
  local.tm_min = here.wMinute;
  local.tm_sec = here.wSecond;
  local.tm_wday = here.wDayOfWeek;
  local.tm_isdst = -1;
  return true;
}

std::time_t time_from_local(std::tm local) {
  if (zone_from_environment()) return std::mktime(&local);
  // The fields folded into a date and time first, as if they were UTC; then from local to UTC.
  const std::int64_t months = static_cast<std::int64_t>(local.tm_year) * 12 + local.tm_mon;
  const std::int64_t year = (months >= 0 ? months : months - 11) / 12 + 1900;
  const std::int64_t month = months - (year - 1900) * 12 + 1;
  const std::int64_t seconds = (days_from_civil(year, month, 1) + local.tm_mday - 1) * 86400 +
                               static_cast<std::int64_t>(local.tm_hour) * 3600 +
                               static_cast<std::int64_t>(local.tm_min) * 60 + local.tm_sec;
  SYSTEMTIME here;
  SYSTEMTIME utc;
  FILETIME file_time;
  if (!system_time_of(static_cast<std::time_t>(seconds), here)) return static_cast<std::time_t>(-1);
  const std::optional<TIME_ZONE_INFORMATION> zone = system_zone(here.wYear);
  if (!zone || !TzSpecificLocalTimeToSystemTime(&*zone, &here, &utc) ||
      !SystemTimeToFileTime(&utc, &file_time)) {
    return static_cast<std::time_t>(-1);
  }
  return time_from_file_time(file_time);
}

bool set_file_time(const std::string& path, std::time_t t) {
  const HANDLE handle = CreateFileW(win32_path(path).c_str(), FILE_WRITE_ATTRIBUTES, SHARE_ALL,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return false;
  }
  const FILETIME time = file_time_from_time(t);
  const bool set = SetFileTime(handle, nullptr, &time, &time) != 0;
  CloseHandle(handle);
  return set;
}

std::optional<std::uint64_t> available_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullAvailPhys;
}

void* map_zeroed(std::size_t size) {
  // Committed pages are zero when first touched. Large pages need a privilege that ordinary
  // accounts do not hold, so none are asked for.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_zeroed(void* block, std::size_t) { VirtualFree(block, 0, MEM_RELEASE); }

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_alive(long pid) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process that exists but is not ours to look at is still going.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return alive;
}

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &length)) return std::string();
  return narrow(std::wstring_view(name, length));
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (RtlGenRandom(&word, sizeof word)) return word;
  // Without the system's source a clash is only more likely; creating exclusively still holds.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<std::uint32_t>(now.QuadPart) ^ static_cast<std::uint32_t>(now.QuadPart >> 32);
}

std::optional<std::string> executable_path() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (length == 0) return std::nullopt;
    // A path that fills the buffer has been cut: try again with more room.
    if (length < module.size()) {
      module.resize(length);
      break;
    }
    module.resize(2 * module.size());
  }
  // Every link followed, as the system resolves the file; the \\?\ form taken off again.
  const HANDLE handle = CreateFileW(module.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return narrow(module);
  std::wstring final_path(module.size() + MAX_PATH, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= final_path.size()) {
    final_path.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (length == 0 || length >= final_path.size()) return narrow(module);
  final_path.resize(length);
  if (final_path.starts_with(L"\\\\?\\UNC\\")) return narrow(L"\\\\" + final_path.substr(8));
  if (final_path.starts_with(L"\\\\?\\")) return narrow(final_path.substr(4));
  return narrow(final_path);
}

int open_special_for_writing(const std::string& path, bool& swapped) {
  swapped = false;
  const HANDLE handle = CreateFileW(win32_path(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    swapped = error == ERROR_FILE_NOT_FOUND;
    set_errno_from(error);
    return -1;
  }
  // What was opened is what is written: a file on the disk there now is replaced instead.
  if (GetFileType(handle) == FILE_TYPE_DISK) {
    CloseHandle(handle);
    swapped = true;
    errno = EEXIST;
    return -1;
  }
  return descriptor_for(handle);
}

int create_exclusive(const std::string& path, std::uint32_t) {
  // CREATE_NEW fails on anything at the name, a link that leads nowhere included, and the
  // reparse flag keeps the call from ever following one. Others may read the file while it is
  // written, and delete it: the interrupt cleanup deletes it while it is still open.
  const HANDLE handle = CreateFileW(win32_path(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  return descriptor_for(handle);
}

int create_unnamed(const std::string&) {
  // Windows has no files without a name: every output takes a hidden name first.
  errno = ENOSYS;
  return -1;
}

bool name_unnamed(int, const std::string&) {
  errno = ENOSYS;
  return false;
}

void finish_file(int fd, std::optional<std::uint32_t>, std::optional<std::time_t> time) {
  // The permission bits have no counterpart here: a new file is writable, and one that replaces
  // a read-only file cannot replace it (the replacing then fails and says so).
  if (!time) return;
  const FILETIME file_time = file_time_from_time(*time);
  SetFileTime(handle_of(fd), nullptr, &file_time, &file_time);
}

std::optional<std::time_t> descriptor_time(int fd) {
  FILETIME written;
  if (!GetFileTime(handle_of(fd), nullptr, nullptr, &written)) {
    set_errno_from(GetLastError());
    return std::nullopt;
  }
  return time_from_file_time(written);
}

// The handle of the run's own open keeps any other open that shares nothing from succeeding.
bool hold_output(int) { return true; }

bool delete_if_abandoned(const std::string& path) {
  // An open that shares nothing succeeds only when no run has the file open; closing it deletes
  // the file.
  const HANDLE handle = CreateFileW(
      win32_path(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return false;
  }
  CloseHandle(handle);
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  const std::wstring target = win32_path(to);
  // A read-only file is not replaced, as Windows refuses to replace it (and as it refuses to
  // write it): the run says so instead of losing it.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  if (MoveFileExW(win32_path(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  set_errno_from(GetLastError());
  return false;
}

}  // namespace korvex::platform::system
