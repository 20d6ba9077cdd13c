// Reads and writes on descriptors that wrap Win32 file handles: ReadFile and WriteFile straight
// on the handle, so that no byte passes through the C library's text conversion.
#include "platform/fd_io.h"

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/windows/wide_text.h"

namespace korvex::platform {

namespace {

// The most one ReadFile or WriteFile moves: its count is a DWORD.
constexpr std::size_t MOST_A_CALL = std::size_t{1} << 30;

}  // namespace

int open_for_reading(const std::string& path) {
  // Others may go on reading, writing or deleting the file meanwhile, as on POSIX. The backup
  // flag lets a directory open, so that it is told apart from a file that is missing.
  const HANDLE handle =
      CreateFileW(win32_path(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    set_errno_from(GetLastError());
    return -1;
  }
  int reason = 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    reason = EINVAL;  // a device, a pipe, the console
  } else if (!GetFileInformationByHandle(handle, &info)) {
    set_errno_from(GetLastError());
    reason = errno;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = EISDIR;
  }
  if (reason != 0) {
    CloseHandle(handle);
    errno = reason;
    return -1;
  }
  return descriptor_for(handle);
}

long read_some(int fd, void* buffer, std::size_t count) {
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(count, MOST_A_CALL));
  if (ReadFile(handle_of(fd), buffer, wanted, &read, nullptr)) return static_cast<long>(read);
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  set_errno_from(error);
  return -1;
}

long read_at(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  // A read at an offset moves the position of a handle opened for plain reads: it is put back.
  const HANDLE handle = handle_of(fd);
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return -1;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  bool failed = false;
  while (done < count) {
    OVERLAPPED at{};
    const std::uint64_t from = static_cast<std::uint64_t>(offset) + done;
    at.Offset = static_cast<DWORD>(from & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(count - done, MOST_A_CALL));
    if (!ReadFile(handle, out + done, wanted, &read, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) failed = true;
      break;
    }
    if (read == 0) break;
    done += read;
  }
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) failed = true;
  return failed ? -1 : static_cast<long>(done);
}

bool seek_to(int fd, std::int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t descriptor_size(int fd) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_of(fd), &size)) return -1;
  return size.QuadPart;
}

bool write_all(int fd, const void* data, std::size_t count) {
  const HANDLE handle = handle_of(fd);
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(count, MOST_A_CALL));
    if (!WriteFile(handle, p, wanted, &written, nullptr)) {
      set_errno_from(GetLastError());
      return false;
    }
    if (written == 0) return false;
    p += written;
    count -= written;
  }
  return true;
}

bool close_descriptor(int fd) { return _close(fd) == 0; }

}  // namespace korvex::platform
