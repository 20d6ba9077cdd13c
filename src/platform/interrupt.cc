// The interrupt handler and the table of what it must undo: output files and the terminal.
// The handler touches only lock-free atomics and plain memory and calls async-signal-safe
// functions.
#include "platform/interrupt.h"

#include <limits.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/cleanup_table.h"

namespace korvex::platform {

namespace {

constexpr int INTERRUPT_EXIT_CODE = 130;
constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

static_assert(std::atomic<int>::is_always_lock_free,
              "the interrupt handler reads the slot states and needs them lock-free");

enum SlotState : int { SLOT_FREE, SLOT_FILLING, SLOT_ACTIVE };

struct OutputSlot {
  std::atomic<int> state{SLOT_FREE};
  char path[PATH_MAX];
};

struct CleanupTable {
  OutputSlot outputs[CLEANUP_SLOTS];
  std::atomic<int> key_fd{-1};  // the terminal of a key read in progress, or -1
  termios saved_terminal{};     // its settings before the read; valid while key_fd >= 0
  std::atomic<int> screen_fd{-1};  // standard error or output when it is a terminal, or -1
};

// The one mutable global of the program. A signal handler receives nothing but the signal
// number, so what it must undo has to be reachable from static storage; the table is fixed in
// size so that registering never allocates and the handler never sees a half-built structure.
CleanupTable cleanup_table;

// Only tcsetattr, unlink, write and _exit: all are async-signal-safe. Nothing allocates, locks
// or goes through stdio.
extern "C" void on_interrupt(int) {
  const int fd = cleanup_table.key_fd.load(std::memory_order_acquire);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &cleanup_table.saved_terminal);
  for (OutputSlot& slot : cleanup_table.outputs) {
    if (slot.state.load(std::memory_order_acquire) == SLOT_ACTIVE) unlink(slot.path);
  }
  // The run may have been stopped in the middle of a line (a prompt, a progress line): the
  // shell's prompt then starts on a line of its own. A failed write changes nothing.
  const int screen = cleanup_table.screen_fd.load(std::memory_order_acquire);
  if (screen >= 0) {
    const ssize_t written = write(screen, "\n", 1);
    static_cast<void>(written);
  }
  _exit(INTERRUPT_EXIT_CODE);
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : INTERRUPT_SIGNALS) sigaddset(&set, sig);
  return set;
}

}  // namespace

void install_interrupt_cleanup() {
  // Prompts and messages go to standard error, progress to standard output: the first of the two
  // that is a terminal is the screen.
  int screen = -1;
  if (isatty(STDERR_FILENO) == 1) {
    screen = STDERR_FILENO;
  } else if (isatty(STDOUT_FILENO) == 1) {
    screen = STDOUT_FILENO;
  }
  cleanup_table.screen_fd.store(screen, std::memory_order_release);
  for (int sig : INTERRUPT_SIGNALS) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;  // the caller wants this signal ignored
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigfillset(&action.sa_mask);  // one handler at a time: a second signal waits for _exit
    sigaction(sig, &action, nullptr);
  }
}

int register_output_path(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= PATH_MAX) return -1;
  for (int i = 0; i < CLEANUP_SLOTS; ++i) {
    OutputSlot& slot = cleanup_table.outputs[i];
    int expected = SLOT_FREE;
    if (!slot.state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(slot.path, path, length + 1);
    slot.state.store(SLOT_ACTIVE, std::memory_order_release);
    return i;
  }
  return -1;
}

void unregister_output_path(int slot) {
  if (slot < 0 || slot >= CLEANUP_SLOTS) return;
  cleanup_table.outputs[slot].state.store(SLOT_FREE, std::memory_order_release);
}

void begin_raw_key_read(int fd, const termios& saved) {
  cleanup_table.saved_terminal = saved;
  cleanup_table.key_fd.store(fd, std::memory_order_release);
}

void end_raw_key_read() { cleanup_table.key_fd.store(-1, std::memory_order_release); }

InterruptGuard::InterruptGuard() {
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

InterruptGuard::~InterruptGuard() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace korvex::platform
