// The shell command that gives a file a date back, for the user to run: touch with the date in
// local time, as the stamp holds it.
#include <string>

#include "platform/dos_time.h"

namespace korvex::platform {

namespace {

// `text` in single quotes for a POSIX shell; a quote in it closes, escapes and reopens them.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string set_date_command(const std::string& path, std::uint32_t stamp) {
  // A name that begins with "-" would read as an option of touch.
  const std::string file = path.starts_with('-') ? "./" + path : path;
  return "touch -d " + shell_quoted(stamp_text(stamp)) + " " + shell_quoted(file);
}

}  // namespace korvex::platform
