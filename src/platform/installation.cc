// The installation's data directory, found from the executable's own path. Asked once by a
// decoding run that has no KOE, before its first line.
#include "platform/installation.h"

#include <filesystem>

#include "platform/system_calls.h"

namespace korvex::platform {

std::optional<std::string> installed_data_directory() {
  const std::optional<std::string> executable = system::executable_path();
  if (!executable) return std::nullopt;
  // The resolved path has no link left in it, so ".." may be taken away by the text alone. The
  // path is UTF-8 on every system, and keeps "/" between its names.
  const std::u8string from_executable = u8"" KORVEX_DATA_FROM_EXECUTABLE;
  const std::u8string data =
      (std::filesystem::path(std::u8string(executable->begin(), executable->end())).parent_path() /
       from_executable)
          .lexically_normal()
          .generic_u8string();
  std::string path(data.begin(), data.end());
  const std::optional<system::EntryInfo> info = system::entry_info(path, true);
  if (!info || info->kind != system::EntryKind::DIRECTORY) return std::nullopt;
  return path;
}

}  // namespace korvex::platform
