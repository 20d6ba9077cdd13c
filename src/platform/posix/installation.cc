// The installation's data directory, from /proc/self/exe. Asked once by a decoding run that has
// no KOE, before its first line.
#include "platform/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace korvex::platform {

namespace {

// The path of the running executable; none when the system does not tell it.
std::optional<std::string> executable_path() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::nullopt;
    // A path that fills the buffer may have been cut: try again with more room.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(2 * path.size());
  }
}

}  // namespace

std::optional<std::string> installed_data_directory() {
  const std::optional<std::string> executable = executable_path();
  if (!executable) return std::nullopt;
  // The resolved path has no link left in it, so ".." may be taken away by the text alone.
  const std::string data =
      (std::filesystem::path(*executable).parent_path() / KORVEX_DATA_FROM_EXECUTABLE)
          .lexically_normal()
          .string();
  struct stat info;
  if (stat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return data;
}

}  // namespace korvex::platform
