// ASCII case rules, the file lookups that ignore case, a directory's regular files, and the
// small file queries by name. Names from commands and headers are upper case; files need not be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::platform {

std::string to_upper_ascii(std::string text);
bool equals_ignoring_case(const std::string& a, const std::string& b);
bool begins_ignoring_case(const std::string& text, const std::string& prefix);

// The last component of `path`: what follows its last separator ("/", and "\\" on Windows).
std::string file_name_of(const std::string& path);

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

// The entries of one directory whose names begin with one of a few prefixes (without regard to
// case), listed once, when a lookup first needs them, and kept: a run that looks for many names
// in a crowded directory (a mail spool, a download folder) reads it once, not once per name.
// Lookups answer as find_ignoring_case and find_regular_ignoring_case do; the exact name is
// looked at on the disk each time, so a file that appears after the listing is found by it.
class DirectoryIndex {
 public:
  DirectoryIndex(std::string directory, std::vector<std::string> prefixes);

  std::optional<std::string> find(const std::string& name);
  std::optional<std::string> find_regular(const std::string& name);
  // The names that begin with `prefix` (without regard to case), in byte order: from the listing
  // when the prefixes cover it, else from a listing of its own.
  std::vector<std::string> names_beginning(const std::string& prefix);
  const std::string& directory() const { return directory_; }

 private:
  bool covers(const std::string& name) const;
  std::optional<std::string> lookup(const std::string& name, bool regular_only);

  std::string directory_;
  std::vector<std::string> prefixes_;
  std::optional<std::vector<std::string>> names_;  // the listing, in byte order, once made
};

// A file name as a message shows it: control characters (C0, DEL and the C1 controls of UTF-8)
// and bytes that begin no valid UTF-8 sequence become "?", so that a name found in a directory
// cannot send a terminal its escape sequences.
std::string shown_name(std::string_view name);

// The last component of `path`: what follows its last separator ("/", and "\\" on Windows).
std::string file_name_of(const std::string& path);

// `name` inside `directory` (empty for the current directory), with a "/" between them when the
// directory does not end in one.
std::string path_in(const std::string& directory, const std::string& name);

// The names of the regular files in `directory` (empty for the current directory; a link to a
// regular file counts), in byte order, so that no caller depends on the order of the listing.
// Empty when the directory cannot be read.
std::vector<std::string> regular_file_names(const std::string& directory);

// Whether `path` names a file that exists (a link counts as what it points to).
bool file_exists(const std::string& path);
// Whether `path` names a regular file (a link counts as what it points to).
bool is_regular_file(const std::string& path);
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
// How many names the file at `path` has (its hard links); none when it cannot be examined.
std::optional<std::uint64_t> link_count(const std::string& path);
bool remove_file(const std::string& path);

}  // namespace korvex::platform
