// A library preloaded into korvex by the real-terminal tests and the program runner of the
// whole-program tests: it stops the program (SIGSTOP) at one chosen point of its run, so that a
// test can look at the screen, press Ctrl-C or end the run right there.
//
// TT_STOP_AT="create PATTERN" stops the program as soon as it has opened for writing a file whose
// name (without directories) matches the shell PATTERN; "write PATTERN" stops it as soon as its
// first write(2) of data to such a file has returned. A file opened without a name (O_TMPFILE,
// named only when it is complete) goes by "#N", N counting such files from 1. The stop happens
// once, inside the call, and the run goes on unchanged after SIGCONT. Without TT_STOP_AT the
// library only passes calls on.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using OpenatFunction = int (*)(int, const char*, int, ...);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);

enum class Event { NONE, CREATE, WRITE };

struct StopPoint {
  Event event = Event::NONE;
  char pattern[256] = {};
  std::atomic<bool> done{false};
  std::atomic<int> watched_fd{-1};  // "write": the matching file, once it is open
  std::atomic<int> anonymous{0};    // files opened without a name so far
  OpenFunction real_open = nullptr;
  OpenFunction real_open64 = nullptr;
  OpenatFunction real_openat = nullptr;
  WriteFunction real_write = nullptr;
  CloseFunction real_close = nullptr;
};

StopPoint stop_point;

// Resolves the functions passed on to and reads TT_STOP_AT before main, so that the wrappers
// neither allocate nor look anything up: the program's interrupt handler calls write(2).
__attribute__((constructor)) void set_up() {
  stop_point.real_open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
  stop_point.real_open64 = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open64"));
  stop_point.real_openat = reinterpret_cast<OpenatFunction>(dlsym(RTLD_NEXT, "openat"));
  stop_point.real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  stop_point.real_close = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  const char* setting = std::getenv("TT_STOP_AT");
  if (setting == nullptr) return;
  const char* pattern = nullptr;
  if (std::strncmp(setting, "create ", 7) == 0) {
    stop_point.event = Event::CREATE;
    pattern = setting + 7;
  } else if (std::strncmp(setting, "write ", 6) == 0) {
    stop_point.event = Event::WRITE;
    pattern = setting + 6;
  } else {
    return;
  }
  if (std::strlen(pattern) >= sizeof stop_point.pattern) {
    stop_point.event = Event::NONE;
    return;
  }
  std::strcpy(stop_point.pattern, pattern);
}

bool opens_for_writing(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT); }

bool needs_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

void stop_here() { kill(getpid(), SIGSTOP); }  // returns once the process is continued

// Called after every successful open: notes or acts on a file that matches.
void opened(const char* path, int flags, int fd) {
  if (fd < 0 || stop_point.event == Event::NONE || stop_point.done.load()) return;
  if (!opens_for_writing(flags)) return;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  char number[16];
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    // No allocation and no stdio here: the digits by hand.
    int n = stop_point.anonymous.fetch_add(1) + 1;
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && count < 11);
    number[0] = '#';
    for (int i = 0; i < count; ++i) number[1 + i] = digits[count - 1 - i];
    number[1 + count] = '\0';
    name = number;
  }
  if (fnmatch(stop_point.pattern, name, 0) != 0) return;
  if (stop_point.event == Event::CREATE) {
    if (!stop_point.done.exchange(true)) stop_here();
  } else {
    stop_point.watched_fd.store(fd);
  }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  const int fd = stop_point.real_open(path, flags, mode);
  opened(path, flags, fd);
  return fd;
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  const int fd = stop_point.real_open64(path, flags, mode);
  opened(path, flags, fd);
  return fd;
}

int openat(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (needs_mode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  const int fd = stop_point.real_openat(directory, path, flags, mode);
  opened(path, flags, fd);
  return fd;
}

ssize_t write(int fd, const void* data, size_t count) {
  const ssize_t written = stop_point.real_write(fd, data, count);
  if (written > 0 && fd == stop_point.watched_fd.load() && !stop_point.done.exchange(true)) {
    stop_point.watched_fd.store(-1);
    stop_here();
  }
  return written;
}

int close(int fd) {
  if (fd >= 0) {
    int expected = fd;
    stop_point.watched_fd.compare_exchange_strong(expected, -1);
  }
  return stop_point.real_close(fd);
}

}  // extern "C"
