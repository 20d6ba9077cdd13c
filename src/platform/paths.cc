// Path splitting and joining, ASCII case handling, and the file lookups that ignore case.
// Names from the command line and headers are upper case; the files on disk need not be.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace korvex::platform {

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `name` inside `directory`, with a "/" between them when the directory lacks one.
std::string inside(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

PathParts split_path(const std::string& path) {
  PathParts parts;
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  parts.directory = path.substr(0, name_start);
  const std::string name = path.substr(name_start);
  // The extension starts at the last dot, unless everything before that dot is dots (or
  // nothing): ".hidden", "..", "..x" have no extension.
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && name.find_first_not_of('.') < dot;
  if (has_extension) {
    parts.base = name.substr(0, dot);
    parts.extension = name.substr(dot);
  } else {
    parts.base = name;
  }
  return parts;
}

std::string join_path(const PathParts& parts) {
  return inside(parts.directory, parts.base + parts.extension);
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

std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& name) {
  const std::string exact = inside(directory, name);
  if (file_exists(exact)) return exact;
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;

  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  // Several entries may differ from `name` only in case; the smallest in byte order wins, so the
  // choice does not depend on the order in which the directory lists them.
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!equals_ignoring_case(candidate, name)) continue;
    if (!best || candidate < *best) best = candidate;
  }
  closedir(dir);
  if (!best) return std::nullopt;
  return inside(directory, *best);
}

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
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

bool rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace korvex::platform
