// The process's console on POSIX: which standard streams are terminals, what TERM allows, and the
// terminal's size through TIOCGWINSZ.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/console_environment.h"

namespace korvex::platform {

namespace {

ConsoleOptions detect_options() {
  ConsoleOptions options;
  const char* term = nonempty_env("TERM");
  options.terminal =
      isatty(STDOUT_FILENO) == 1 && term != nullptr && std::strcmp(term, "dumb") != 0;
  options.utf8 = locale_is_utf8();
  options.color = nonempty_env("NO_COLOR") == nullptr;
  options.keyboard_terminal = isatty(STDIN_FILENO) == 1;
  options.out_on_screen = isatty(STDOUT_FILENO) == 1;
  options.err_on_screen = isatty(STDERR_FILENO) == 1;
  return options;
}

}  // namespace

Console Console::for_process() { return Console(stdout, stderr, stdin, detect_options()); }

std::optional<ScreenSize> Console::screen_size() const {
  winsize size{};
  if (!options_.terminal || ioctl(fileno(out_), TIOCGWINSZ, &size) != 0) return std::nullopt;
  if (size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return ScreenSize{size.ws_col, size.ws_row};
}

}  // namespace korvex::platform
