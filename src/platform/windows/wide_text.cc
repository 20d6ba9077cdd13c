// The UTF-8 and UTF-16 conversions of the Windows platform layer, the \\?\ form of long paths,
// Win32 errors as errno values and the descriptors that wrap Win32 handles.
#include "platform/windows/wide_text.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <ctime>

namespace korvex::platform {

namespace {

// Paths from this length on (in UTF-16 units) take the \\?\ form: a directory's plain path must
// leave room for a name of 8.3 characters below MAX_PATH.
constexpr std::size_t LONG_PATH_UNITS = MAX_PATH - 12;
// 100-nanosecond steps from 1601-01-01 to 1970-01-01.
constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000;
constexpr std::int64_t TICKS_A_SECOND = 10000000;

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::wstring win32_path(const std::string& path) {
  std::wstring wide = widen(path);
  if (wide.size() < LONG_PATH_UNITS || wide.starts_with(L"\\\\?\\")) return wide;
  // The \\?\ form is taken as it stands: it must be absolute, with no "/", "." or "..".
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

DWORD set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // a file that another program holds open: locked
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_WRITE_PROTECT:
      errno = EROFS;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      errno = EINVAL;
      break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      errno = EPIPE;
      break;
    default:
      errno = EIO;
      break;
  }
  return error;
}

std::time_t time_from_file_time(const FILETIME& time) {
  const std::int64_t ticks =
      (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  const std::int64_t since_epoch = ticks - UNIX_EPOCH_TICKS;
  // Whole seconds, rounded down also before 1970.
  const std::int64_t seconds = since_epoch >= 0
                                   ? since_epoch / TICKS_A_SECOND
                                   : -((-since_epoch + TICKS_A_SECOND - 1) / TICKS_A_SECOND);
  return static_cast<std::time_t>(seconds);
}

FILETIME file_time_from_time(std::time_t time) {
  const std::int64_t ticks = static_cast<std::int64_t>(time) * TICKS_A_SECOND + UNIX_EPOCH_TICKS;
  FILETIME file_time;
  file_time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  file_time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  return file_time;
}

HANDLE handle_of(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  const intptr_t handle = _get_osfhandle(fd);
  return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

int descriptor_for(HANDLE handle) {
  // Binary: the C library never sees the bytes, but its descriptor table holds the handle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace korvex::platform
