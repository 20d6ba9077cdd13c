// The system calls behind the portable sources of the platform layer, on POSIX (Linux): stat,
// directory listings, dates, memory, processes and the creation and naming of output files.
#include "platform/system_calls.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

#include "platform/cleanup_table.h"

namespace korvex::platform::system {

namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::REGULAR;
  if (S_ISDIR(mode)) return EntryKind::DIRECTORY;
  if (S_ISLNK(mode)) return EntryKind::LINK;
  return EntryKind::SPECIAL;
}

// MemAvailable in bytes, or none when /proc/meminfo is missing or lacks the line.
std::optional<std::uint64_t> meminfo_available() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> bytes;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 1024;
      bytes = kib < limit ? kib * 1024 : std::numeric_limits<std::uint64_t>::max();
      break;
    }
  }
  std::fclose(meminfo);
  return bytes;
}

// An open that a signal interrupted is tried again, unless the signal was an interrupt held off
// by a guard: the run then ends as soon as the guard does.
int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR && !interrupt_pending());
  return fd;
}

// A file without a name (O_TMPFILE) gets one through its descriptor's entry in /proc. Without
// /proc the hidden names serve instead; whether it is there does not change while the program runs.
bool anonymous_files_can_be_named() {
  static const bool usable = access("/proc/self/fd", X_OK) == 0;
  return usable;
}

}  // namespace

bool is_path_separator(char c) { return c == '/'; }

std::vector<std::string> directory_entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

std::optional<EntryInfo> entry_info(const std::string& path, bool follow) {
  struct stat info;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return std::nullopt;
  return EntryInfo{.kind = kind_of(info.st_mode),
                   .size = static_cast<std::int64_t>(info.st_size),
                   .device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .links = static_cast<std::uint64_t>(info.st_nlink),
                   .permissions = static_cast<std::uint32_t>(info.st_mode & 07777),
                   .modified = info.st_mtime};
}

bool delete_file(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string as_stored(const std::string& path) { return path; }

bool local_time(std::time_t t, std::tm& local) { return localtime_r(&t, &local) != nullptr; }

std::time_t time_from_local(std::tm local) { return std::mktime(&local); }

bool set_file_time(const std::string& path, std::time_t t) {
  const timespec times[2] = {{t, 0}, {t, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<std::uint64_t> available_memory() {
  if (const auto bytes = meminfo_available()) return bytes;
  struct sysinfo info;
  if (sysinfo(&info) != 0) return std::nullopt;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  const std::uint64_t ram = info.freeram;
  constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();
  return ram > MOST / unit ? MOST : ram * unit;
}

void* map_zeroed(std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  // Only advice: where the system gives no huge pages the block is as good, only slower to fill.
  madvise(mapped, size, MADV_HUGEPAGE);
  return mapped;
}

void unmap_zeroed(void* block, std::size_t size) { munmap(block, size); }

long process_id() { return static_cast<long>(getpid()); }

// A process that can be signalled, or that exists but is not ours to signal, is still going.
bool process_alive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (getrandom(&word, sizeof word, GRND_NONBLOCK) == sizeof word) return word;
  // Without the system's source a clash is only more likely; creating exclusively still holds.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(now.tv_sec << 7);
}

std::optional<std::string> executable_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::nullopt;
    // A path that fills the buffer may have been cut: try again with more room.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(2 * path.size());
  }
}

int open_special_for_writing(const std::string& path, bool& swapped) {
  swapped = false;
  // Never waits for a pipe's reader: a FIFO that no program reads gives ENXIO at once.
  const int fd =
      open_retrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0);
  struct stat info;
  if (fd < 0) {
    // A link or a file put at the name since it was looked at is replaced as such.
    const int reason = errno;
    swapped = lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
    errno = reason;
    return -1;
  }
  // What was opened is what is written: a regular file there now (a hard link to a file
  // elsewhere, say) is never written into, but replaced.
  if (fstat(fd, &info) != 0) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    swapped = S_ISREG(info.st_mode);
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  // Writes then wait for the reader, as into any pipe.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

int create_exclusive(const std::string& path, std::uint32_t permissions) {
  return open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       static_cast<mode_t>(permissions));
}

int create_unnamed(const std::string& directory) {
  if (!anonymous_files_can_be_named()) return -1;
  return open_retrying(directory.empty() ? "." : directory.c_str(),
                       O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
}

bool name_unnamed(int fd, const std::string& path) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void finish_file(int fd, std::optional<std::uint32_t> permissions,
                 std::optional<std::time_t> time) {
  if (permissions) fchmod(fd, static_cast<mode_t>(*permissions));
  if (time) {
    const timespec times[2] = {{*time, 0}, {*time, 0}};
    futimens(fd, times);
  }
}

std::optional<std::time_t> descriptor_time(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return std::nullopt;
  return info.st_mtime;
}

bool hold_output(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool delete_if_abandoned(const std::string& path) {
  const int fd = open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  struct stat opened;
  struct stat named;
  // Deleted under the lock, and only when the name still holds the file that was locked.
  const bool abandoned = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
                         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  const bool deleted = abandoned && unlink(path.c_str()) == 0;
  ::close(fd);
  return deleted;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace korvex::platform::system
