// The POSIX interrupt handler and the terminal state it must undo; the output files it deletes
// are those of the cleanup table. The handler touches only lock-free atomics and plain memory
// and calls async-signal-safe functions.
#include "platform/interrupt.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "platform/cleanup_table.h"
#include "platform/posix/raw_key_read.h"

namespace korvex::platform {

namespace {

constexpr int INTERRUPT_EXIT_CODE = 130;
constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

struct CleanupTable {
  std::atomic<int> key_fd{-1};     // the terminal of a key read in progress, or -1
  termios saved_terminal{};        // its settings before the read; valid while key_fd >= 0
  termios raw_terminal{};          // the settings of the read itself
  std::atomic<int> raw_wanted{0};  // 1 while a continue after a stop must set raw_terminal again
  std::atomic<int> screen_fd{-1};  // standard error or output when it is a terminal, or -1
  std::atomic<int> guards{0};      // InterruptGuards alive: an interrupt now only sets pending
  std::atomic<int> pending{0};     // 1 once an interrupt arrived inside a guard
  // The actions of SIGTSTP and SIGCONT outside a key read; only the main flow touches these.
  struct sigaction previous_stop {};
  struct sigaction previous_continue {};
  bool stop_handled = false;  // SIGTSTP was not ignored, so the read took it over
};

// The terminal's part of the one mutable global of the program (the output files' part is the
// cleanup table's): a signal handler receives nothing but the signal number, so what it must
// undo has to be reachable from static storage.
CleanupTable cleanup_table;

void unlink_output(const char* path) { unlink(path); }

// Only tcsetattr, unlink, write and _exit: all are async-signal-safe. Nothing allocates, locks
// or goes through stdio.
[[noreturn]] void clean_up_and_exit() {
  const int fd = cleanup_table.key_fd.load(std::memory_order_acquire);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &cleanup_table.saved_terminal);
  remove_registered_outputs(unlink_output);
  // The run may have been stopped in the middle of a line (a prompt, a progress line): the
  // shell's prompt then starts on a line of its own. A failed write changes nothing.
  const int screen = cleanup_table.screen_fd.load(std::memory_order_acquire);
  if (screen >= 0) {
    const ssize_t written = write(screen, "\n", 1);
    static_cast<void>(written);
  }
  _exit(INTERRUPT_EXIT_CODE);
}

// Inside a guard the interrupt is only noted; the guard's end carries it out. A system call it
// broke off returns EINTR (the handler is installed without SA_RESTART).
extern "C" void on_interrupt(int) {
  if (cleanup_table.guards.load(std::memory_order_relaxed) > 0) {
    cleanup_table.pending.store(1, std::memory_order_relaxed);
    return;
  }
  clean_up_and_exit();
}

// Ctrl-Z during a key read: the shell gets the terminal back in the settings it had before the
// read, then the process stops as it would by default. Only tcsetattr, sigaction, sigprocmask and
// raise, all async-signal-safe.
extern "C" void on_terminal_stop(int) {
  const int saved_errno = errno;
  const int fd = cleanup_table.key_fd.load(std::memory_order_acquire);
  if (fd >= 0) tcsetattr(fd, TCSANOW, &cleanup_table.saved_terminal);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t only_stop;
  sigemptyset(&only_stop);
  sigaddset(&only_stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only_stop, nullptr);
  raise(SIGTSTP);  // returns once the process is continued
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

// The process goes on after a stop (fg, or SIGCONT from outside): the shell has put its own
// settings on the terminal, so a key read still waiting needs its raw settings again.
extern "C" void on_continue(int) {
  const int saved_errno = errno;
  const int fd = cleanup_table.key_fd.load(std::memory_order_acquire);
  if (fd >= 0 && cleanup_table.raw_wanted.load(std::memory_order_acquire) != 0) {
    tcsetattr(fd, TCSANOW, &cleanup_table.raw_terminal);
  }
  errno = saved_errno;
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

void begin_raw_key_read(int fd, const termios& saved, const termios& raw) {
  cleanup_table.saved_terminal = saved;
  cleanup_table.raw_terminal = raw;
  cleanup_table.key_fd.store(fd, std::memory_order_release);
  cleanup_table.raw_wanted.store(1, std::memory_order_release);

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = on_continue;
  sigaction(SIGCONT, &action, &cleanup_table.previous_continue);
  cleanup_table.stop_handled = false;
  if (sigaction(SIGTSTP, nullptr, &cleanup_table.previous_stop) == 0 &&
      cleanup_table.previous_stop.sa_handler != SIG_IGN) {
    action.sa_handler = on_terminal_stop;
    cleanup_table.stop_handled = sigaction(SIGTSTP, &action, nullptr) == 0;
  }
}

void end_raw_key_read(int fd) {
  // In this order: a continue no longer sets raw mode, the terminal gets its settings back, and
  // only then does the interrupt handler stop restoring them.
  cleanup_table.raw_wanted.store(0, std::memory_order_release);
  tcsetattr(fd, TCSANOW, &cleanup_table.saved_terminal);
  cleanup_table.key_fd.store(-1, std::memory_order_release);
  if (cleanup_table.stop_handled) sigaction(SIGTSTP, &cleanup_table.previous_stop, nullptr);
  sigaction(SIGCONT, &cleanup_table.previous_continue, nullptr);
}

bool interrupt_pending() { return cleanup_table.pending.load(std::memory_order_relaxed) != 0; }

// The handler runs on this thread, so compiler fences keep the guarded steps between the two
// counter updates; no system call is needed.
InterruptGuard::InterruptGuard() {
  cleanup_table.guards.fetch_add(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

InterruptGuard::~InterruptGuard() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // An interrupt after the decrement runs the cleanup itself; one before it was noted.
  if (cleanup_table.guards.fetch_sub(1, std::memory_order_relaxed) == 1 && interrupt_pending()) {
    clean_up_and_exit();
  }
}

}  // namespace korvex::platform
