// The table through which the interrupt handler reaches what it must undo: the output files not
// yet closed successfully and the terminal settings of a key read in progress. Platform-internal.
#pragma once

#include <termios.h>

namespace korvex::platform {

// At most this many output files are guarded at once; the jobs hold three or four.
inline constexpr int CLEANUP_SLOTS = 32;

// Records `path` as a file to delete on interrupt. A relative path stays relative: the program
// never changes its working directory. Returns the slot, or -1 when the path is too
// long or the table is full (the file is then not deleted on interrupt, but works otherwise).
int register_output_path(const char* path);
// Forgets the slot that register_output_path returned; -1 is ignored.
void unregister_output_path(int slot);

// Brackets a raw key read on `fd`, whose settings were `saved` and are `raw` for the read (the
// caller sets them after begin_raw_key_read). While it is in progress, an interrupt restores
// `saved`; a stop by job control (Ctrl-Z) hands the shell `saved`, and a continue sets `raw`
// again, so that the read goes on taking one key without echo. end_raw_key_read restores `saved`.
void begin_raw_key_read(int fd, const termios& saved, const termios& raw);
void end_raw_key_read(int fd);

// Holds off the interrupt cleanup while a file is created or closed, so that the table and the
// file system never disagree: an interrupt takes effect before or after the step, never in
// between. One that arrives inside is carried out when the last guard ends; a blocking call
// inside it returns EINTR and should then stop retrying (see interrupt_pending).
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// True once an interrupt has arrived inside a guard; the process ends when the guard does.
bool interrupt_pending();

}  // namespace korvex::platform
