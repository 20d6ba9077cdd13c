// The console's input side: one key, read raw from a terminal or one character from a pipe.
// The overwrite prompt and the help pages wait here; an interrupt or a stop restores the terminal.
#include <poll.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/fd_io.h"
#include "platform/posix/raw_key_read.h"

namespace korvex::platform {

namespace {

constexpr int ESCAPE = 0x1b;
constexpr int UTF8_LEAD_MIN = 0xc0;
constexpr int KEY_REST_WAIT_MS = 100;  // for the next byte of one key

// Reads what is left of a key of several bytes (an arrow or function key sends ESC [ A and the
// like, a letter outside ASCII two to four bytes of UTF-8): the bytes that follow within a
// moment. Called in raw mode, which a stop and continue in between keeps.
void drain_key_rest(int fd) {
  pollfd waiting{fd, POLLIN, 0};
  unsigned char rest[16];
  while (poll(&waiting, 1, KEY_REST_WAIT_MS) > 0 && (waiting.revents & POLLIN) != 0) {
    if (read_some(fd, rest, sizeof rest) <= 0) return;
  }
}

// Discards typed-ahead input, then reads one key with echo and line editing off. The whole key
// is taken, so that no byte of it reaches the shell after the program ends. The previous
// settings come back afterwards, and from the interrupt handler if a signal ends the wait.
int read_raw_key(std::FILE* in, int fd, const termios& saved) {
  __fpurge(in);
  tcflush(fd, TCIFLUSH);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  begin_raw_key_read(fd, saved, raw);
  int key = -1;
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    unsigned char byte = 0;
    if (read_some(fd, &byte, 1) == 1) key = byte;
    if (key == ESCAPE || key >= UTF8_LEAD_MIN) drain_key_rest(fd);
    tcflush(fd, TCIFLUSH);
  }
  end_raw_key_read(fd);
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
