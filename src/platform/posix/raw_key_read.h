// The terminal settings of a raw key read, which the POSIX interrupt handler gives back.
// Internal to platform/posix: the keyboard brackets its reads with these.
#pragma once

#include <termios.h>

namespace korvex::platform {

// Brackets a raw key read on `fd`, whose settings were `saved` and are `raw` for the read (the
// caller sets them after begin_raw_key_read). While it is in progress, an interrupt restores
// `saved`; a stop by job control (Ctrl-Z) hands the shell `saved`, and a continue sets `raw`
// again, so that the read goes on taking one key without echo. end_raw_key_read restores `saved`.
void begin_raw_key_read(int fd, const termios& saved, const termios& raw);
void end_raw_key_read(int fd);

}  // namespace korvex::platform
