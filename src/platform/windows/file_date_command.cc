// The PowerShell line that gives a file a date back, for the user to run: the file's LastWriteTime
// set to the date in local time, as the stamp holds it.
#include <string>

#include "platform/dos_time.h"

namespace korvex::platform {

namespace {

// `text` in PowerShell's single quotes, in which a quote is written twice.
std::string powershell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string set_date_command(const std::string& path, std::uint32_t stamp) {
  // -LiteralPath: brackets in a name are no wildcard there.
  return "(Get-Item -LiteralPath " + powershell_quoted(path) +
         ").LastWriteTime = " + powershell_quoted(stamp_text(stamp));
}

}  // namespace korvex::platform
