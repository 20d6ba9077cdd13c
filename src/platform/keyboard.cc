// The console's input side: one key, read raw from a terminal or one character from a pipe.
// The overwrite prompt and the help pages wait here; an interrupt restores the terminal.
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cleanup_table.h"
#include "platform/console.h"
#include "platform/fd_io.h"

namespace korvex::platform {

namespace {

// Discards typed-ahead input, then reads one byte with echo and line editing off. The previous
// settings come back afterwards, and from the interrupt handler if a signal ends the wait.
int read_raw_key(std::FILE* in, int fd, const termios& saved) {
  __fpurge(in);
  tcflush(fd, TCIFLUSH);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  begin_raw_key_read(fd, saved);
  int key = -1;
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    unsigned char byte = 0;
    if (read_some(fd, &byte, 1) == 1) key = byte;
  }
  tcsetattr(fd, TCSANOW, &saved);
  end_raw_key_read();
  return key;
}

}  // namespace

int Console::read_key() {
  // The prompt has no line break; it must be on the screen before the wait.
  flush();
  if (options_.keyboard_terminal) {
    const int fd = fileno(in_);
    termios saved;
    if (fd >= 0 && tcgetattr(fd, &saved) == 0) return read_raw_key(in_, fd, saved);
  }
  // Not a terminal (a pipe, a file, nothing): the next character as it comes, -1 at the end,
  // so that a script never hangs on a prompt.
  const int c = std::fgetc(in_);
  return c == EOF ? -1 : c;
}

}  // namespace korvex::platform
