// The table through which the interrupt cleanup reaches what it must undo: the output files not
// yet closed successfully. Platform-internal; the console state a key read changes is kept by
// each system's interrupt handler beside it.
#pragma once

#include <cstddef>

namespace korvex::platform {

// At most this many output files are guarded at once; the jobs hold three or four.
inline constexpr int CLEANUP_SLOTS = 32;
// The longest path (in bytes, with its terminator) the table keeps.
inline constexpr std::size_t CLEANUP_PATH_BYTES = 4096;

// Records `path` as a file to delete on interrupt. A relative path stays relative: the program
// never changes its working directory. Returns the slot, or -1 when the path is too
// long or the table is full (the file is then not deleted on interrupt, but works otherwise).
int register_output_path(const char* path);
// Forgets the slot that register_output_path returned; -1 is ignored.
void unregister_output_path(int slot);
// Calls `remove` with the path of every file registered now. For the interrupt handler: it
// touches only lock-free atomics and the table's own memory, so it is async-signal-safe when
// `remove` is.
void remove_registered_outputs(void (*remove)(const char* path));

// Holds off the interrupt cleanup while a file is created or closed, so that the table and the
// file system never disagree: an interrupt takes effect before or after the step, never in
// between. One that arrives inside is carried out when the last guard ends. On POSIX a blocking
// call inside it returns EINTR and should then stop retrying (see interrupt_pending); on Windows
// the handler runs on a thread of its own and waits for the guard's end.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// True once an interrupt has arrived (on POSIX: inside a guard); the process ends when the guard
// does.
bool interrupt_pending();

}  // namespace korvex::platform
