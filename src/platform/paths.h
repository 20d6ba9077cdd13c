// POSIX paths split into directory, base name and extension, and file lookups that ignore case.
// Base name and extension come from the last component; the extension keeps its dot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvex::platform {

struct PathParts {
  std::string directory;  // with its trailing "/", or empty
  std::string base;       // the last component up to its last dot
  std::string extension;  // from the last dot of the last component (".txt"), or empty
};

PathParts split_path(const std::string& path);
std::string join_path(const PathParts& parts);
std::string to_upper_ascii(std::string text);
bool equals_ignoring_case(const std::string& a, const std::string& b);

// `name` inside `directory` (empty for the current directory) when it exists under exactly that
// name, else the one entry of the directory whose name equals it without regard to case; none
// when there is no such entry.
std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& name);

bool file_exists(const std::string& path);
std::optional<std::int64_t> file_size(const std::string& path);
// Device and inode, to tell whether two names are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::string& path);
bool remove_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);

// The free memory of the machine in bytes (MemAvailable), saturated to 32 bits.
std::uint32_t free_memory();

}  // namespace korvex::platform
