// ASCII case handling, the file lookups that ignore case, a directory's regular files, and the
// small file queries by name. Names from commands and headers are upper case; files need not be.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace korvex::platform {

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string to_upper_ascii(std::string text) {
  for (char& c : text) c = upper_ascii(c);
  return text;
}

bool equals_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

namespace {

// The lookup of find_ignoring_case, among regular files only when `regular_only`.
std::optional<std::string> find_entry(const std::string& directory, const std::string& name,
                                      bool regular_only) {
  auto acceptable = [regular_only](const std::string& path) {
    return regular_only ? is_regular_file(path) : file_exists(path);
  };
  const std::string exact = path_in(directory, name);
  if (acceptable(exact)) return exact;
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;

  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!equals_ignoring_case(candidate, name) || (best && candidate >= *best)) continue;
    if (acceptable(path_in(directory, candidate))) best = candidate;
  }
  closedir(dir);
  if (!best) return std::nullopt;
  return path_in(directory, *best);
}

}  // namespace

std::vector<std::string> regular_file_names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (is_regular_file(path_in(directory, name))) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& name) {
  return find_entry(directory, name, false);
}

std::optional<std::string> find_regular_ignoring_case(const std::string& directory,
                                                      const std::string& name) {
  return find_entry(directory, name, true);
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool entry_exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool is_special_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::optional<std::int64_t> file_size(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace korvex::platform
