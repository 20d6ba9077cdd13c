// Reads and writes on file descriptors that survive interrupted calls and partial transfers.
// The one place where the readers and the output file meet read(2), write(2) and open(2).
#include "platform/fd_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {

int open_for_reading(const std::string& path) {
  // Without blocking: a FIFO opens at once instead of waiting for a writer, and is then refused
  // like every other file that is not a regular one, which could be read forever.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  int reason = 0;
  if (fstat(fd, &info) != 0) {
    reason = errno;
  } else if (S_ISDIR(info.st_mode)) {
    reason = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    reason = EINVAL;
  }
  if (reason != 0) {
    close(fd);
    errno = reason;  // for the caller's report
    return -1;
  }
  return fd;
}

long read_some(int fd, void* buffer, std::size_t count) {
  for (;;) {
    const ssize_t n = read(fd, buffer, count);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

long read_at(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n;
    do {
      n = pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool seek_to(int fd, std::int64_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset;
}

std::int64_t descriptor_size(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool write_all(int fd, const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool close_descriptor(int fd) { return close(fd) == 0; }

}  // namespace korvex::platform
