// The Windows interrupt handler (Ctrl-C, Ctrl-Break, the console window closed, logoff and
// shutdown) and the console settings it gives back; the output files it deletes are those of the
// cleanup table. The system runs the handler on a thread of its own while the program goes on,
// so the handler waits for the guarded steps instead of interrupting them.
#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/cleanup_table.h"
#include "platform/windows/console_state.h"
#include "platform/windows/wide_text.h"

namespace korvex::platform {

namespace {

constexpr UINT INTERRUPT_EXIT_CODE = 130;
constexpr DWORD GUARD_POLL_MS = 1;

struct ConsoleCleanup {
  std::atomic<HANDLE> key_input{nullptr};  // the console input of a key read in progress
  std::atomic<DWORD> saved_input_mode{0};  // its mode before the read
  std::atomic<HANDLE> screen{nullptr};     // standard error or output when it is a console
  std::atomic<int> installed{0};
  std::atomic<int> guards{0};    // InterruptGuards alive: the handler waits for the last one
  std::atomic<int> stopping{0};  // 1 once the handler has begun
  std::atomic<int> output_noted{0};
  HANDLE output = nullptr;  // the console output whose settings the detection changed
  DWORD output_mode = 0;
  UINT output_code_page = 0;
};

// The console's part of the one mutable global of the program (the output files' part is the
// cleanup table's): the handler is called with nothing but the kind of event, so what it must
// undo has to be reachable from static storage.
ConsoleCleanup console_cleanup;

void restore_console_output() {
  if (console_cleanup.output_noted.load(std::memory_order_acquire) != 2) return;
  SetConsoleMode(console_cleanup.output, console_cleanup.output_mode);
  SetConsoleOutputCP(console_cleanup.output_code_page);
}

void delete_output(const char* path) { DeleteFileW(win32_path(path).c_str()); }

// A thread that meets the end of the process in a guarded step waits there for it.
[[noreturn]] void wait_for_the_end() {
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // A second event while the first one is handled waits for the process to end.
  if (console_cleanup.stopping.exchange(1) != 0) wait_for_the_end();
  const HANDLE input = console_cleanup.key_input.load();
  if (input != nullptr) SetConsoleMode(input, console_cleanup.saved_input_mode.load());
  // A file being created or closed finishes its step first; no guard begins after this point.
  while (console_cleanup.guards.load() > 0) Sleep(GUARD_POLL_MS);
  remove_registered_outputs(delete_output);
  // The run may have been stopped in the middle of a line (a prompt, a progress line): the
  // prompt of the command line then starts on a line of its own.
  const HANDLE screen = console_cleanup.screen.load();
  if (screen != nullptr) {
    DWORD written = 0;
    WriteFile(screen, "\n", 1, &written, nullptr);
  }
  restore_console_output();
  // At once, as _exit does on POSIX: no handler of the C library runs, nothing buffered is
  // written, and the main thread, wherever it is, stops.
  TerminateProcess(GetCurrentProcess(), INTERRUPT_EXIT_CODE);
  wait_for_the_end();
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

void install_interrupt_cleanup() {
  if (console_cleanup.installed.exchange(1) != 0) return;
  // Prompts and messages go to standard error, progress to standard output: the first of the two
  // that is a console is the screen.
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  console_cleanup.screen.store(is_console(err) ? err : is_console(out) ? out : nullptr);
  // A process started with Ctrl-C ignored (a background start) keeps it ignored: the system then
  // sends no Ctrl-C event to any handler.
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void begin_console_key_read(HANDLE input, DWORD saved) {
  console_cleanup.saved_input_mode.store(saved);
  console_cleanup.key_input.store(input);
}

void end_console_key_read() {
  // The console gets its mode back before the handler stops restoring it.
  const HANDLE input = console_cleanup.key_input.load();
  if (input != nullptr) SetConsoleMode(input, console_cleanup.saved_input_mode.load());
  console_cleanup.key_input.store(nullptr);
}

void remember_console_output(HANDLE output, DWORD mode, UINT code_page) {
  int expected = 0;
  if (!console_cleanup.output_noted.compare_exchange_strong(expected, 1)) return;
  console_cleanup.output = output;
  console_cleanup.output_mode = mode;
  console_cleanup.output_code_page = code_page;
  console_cleanup.output_noted.store(2, std::memory_order_release);
  std::atexit(restore_console_output);
}

bool interrupt_pending() { return console_cleanup.stopping.load() != 0; }

// The handler and the guards meet through two counters in one order for all threads: either
// the handler sees the guard and waits for its end, or the guard sees the handler and waits for
// the process to end, before it creates anything.
InterruptGuard::InterruptGuard() {
  if (console_cleanup.guards.fetch_add(1) == 0 && console_cleanup.stopping.load() != 0) {
    console_cleanup.guards.fetch_sub(1);
    wait_for_the_end();
  }
}

InterruptGuard::~InterruptGuard() {
  if (console_cleanup.guards.fetch_sub(1) == 1 && console_cleanup.stopping.load() != 0) {
    wait_for_the_end();
  }
}

}  // namespace korvex::platform
