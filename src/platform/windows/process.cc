// The process set-up of every run on Windows: standard streams that exist, and that carry bytes
// as given, as on POSIX.
#include "platform/process.h"

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdio>

namespace korvex::platform {

namespace {

// Whether the C library's stream has a handle of the system behind it.
bool attached(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return false;
  const intptr_t handle = _get_osfhandle(fd);
  return handle != -1 && handle != -2;
}

}  // namespace

bool prepare_process() {
  bool all_open = true;
  struct Standard {
    std::FILE* stream;
    const char* mode;
  };
  for (const Standard standard :
       {Standard{stdin, "rb"}, Standard{stdout, "wb"}, Standard{stderr, "wb"}}) {
    // A program started without a console or handles (from a service, a scheduler) writes to
    // NUL instead, so that nothing the run creates can take the stream's place.
    if (!attached(standard.stream) &&
        std::freopen("NUL", standard.mode, standard.stream) == nullptr) {
      all_open = false;
    }
    // Binary: "\n" stays one byte, as every message is on POSIX, and Ctrl-Z in a pipe is a key
    // like any other, not the end of the input. A console shows "\n" as a line break anyway.
    const int fd = _fileno(standard.stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
  // A write to a pipe whose reader is gone fails (EPIPE) on Windows without any signal.
  return all_open;
}

}  // namespace korvex::platform
