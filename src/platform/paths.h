// ASCII case rules, the file lookups that ignore case, a directory's regular files, and the
// small file queries by name. Names from commands and headers are upper case; files need not be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::platform {

std::string to_upper_ascii(std::string text);
bool equals_ignoring_case(const std::string& a, const std::string& b);

// `name` inside `directory` (empty for the current directory) when it exists under exactly that
// name, else the entry of the directory whose name equals it without regard to case; of several,
// the first in byte order, so that the choice does not depend on the order of the listing. None
// when there is no such entry.
std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& name);

// The same among regular files only (a link to one counts): other entries of the name are passed
// over.
std::optional<std::string> find_regular_ignoring_case(const std::string& directory,
                                                      const std::string& name);

// `name` inside `directory` (empty for the current directory), with a "/" between them when the
// directory does not end in one.
std::string path_in(const std::string& directory, const std::string& name);

// The names of the regular files in `directory` (empty for the current directory; a link to a
// regular file counts), in byte order, so that no caller depends on the order of the listing.
// Empty when the directory cannot be read.
std::vector<std::string> regular_file_names(const std::string& directory);

// Whether `path` names a file that exists (a link counts as what it points to).
bool file_exists(const std::string& path);
// Whether anything stands at `path`: a link counts as itself, so a dangling one exists.
bool entry_exists(const std::string& path);
// Whether `path` exists and is something other than a regular file or a directory (a device, a
// FIFO, a socket; a link counts as what it points to).
bool is_special_file(const std::string& path);
std::optional<std::int64_t> file_size(const std::string& path);
// Device and inode, to tell whether two names are the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> file_identity(const std::string& path);
bool remove_file(const std::string& path);

}  // namespace korvex::platform
