// The process's console on Windows: which standard handles are consoles, the virtual-terminal
// mode that lets the panel be drawn with ANSI sequences, UTF-8 output, and the window's size.
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/console.h"
#include "platform/console_environment.h"
#include "platform/windows/console_state.h"

namespace korvex::platform {

namespace {

bool is_console(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Switches the console output on to virtual-terminal processing (Windows 10 and later); false
// where the console has no such mode, which then gets plain output.
bool enable_virtual_terminal(HANDLE output) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return false;
  remember_console_output(output, mode, GetConsoleOutputCP());
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      !SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  return GetConsoleMode(output, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

ConsoleOptions detect_options() {
  ConsoleOptions options;
  options.out_on_screen = is_console(STD_OUTPUT_HANDLE);
  options.err_on_screen = is_console(STD_ERROR_HANDLE);
  options.keyboard_terminal = is_console(STD_INPUT_HANDLE);
  const char* term = nonempty_env("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  options.terminal =
      options.out_on_screen && !dumb && enable_virtual_terminal(GetStdHandle(STD_OUTPUT_HANDLE));
  // Texts are UTF-8 inside the program: a console shows them as such once its output code page
  // is UTF-8; a file or a pipe takes the character set of the locale, as on POSIX.
  if (options.out_on_screen || options.err_on_screen) {
    const HANDLE screen =
        GetStdHandle(options.out_on_screen ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(screen, &mode)) remember_console_output(screen, mode, GetConsoleOutputCP());
    options.utf8 = SetConsoleOutputCP(CP_UTF8) != 0;
  } else {
    options.utf8 = locale_is_utf8();
  }
  options.color = nonempty_env("NO_COLOR") == nullptr;
  return options;
}

}  // namespace

Console Console::for_process() { return Console(stdout, stderr, stdin, detect_options()); }

std::optional<ScreenSize> Console::screen_size() const {
  if (!options_.terminal) return std::nullopt;
  const intptr_t handle = _get_osfhandle(_fileno(out_));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (handle == -1 || !GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info)) {
    return std::nullopt;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return std::nullopt;
  return ScreenSize{columns, rows};
}

}  // namespace korvex::platform
