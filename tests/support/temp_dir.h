// A fresh temporary directory for one test, removed with everything in it at the end and, when
// asked, the current directory while the test runs; and the whole-file reads and writes around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::support {

// The whole file at `path`; empty when it cannot be read.
std::string read_file(const std::string& path);
// Creates or truncates `path` with exactly `bytes`; a failure fails the test.
void write_file(const std::string& path, std::string_view bytes);
void write_file(const std::string& path, const void* bytes, std::size_t count);
// The names of the entries of `directory`, hidden ones included, sorted.
std::vector<std::string> names_in(const std::string& directory);
// A new empty directory under the system's temporary directory, named `prefix` and eight random
// letters or digits, with "/" between the path's parts on every system; throws when none can be
// made.
std::string make_unique_directory(const std::string& prefix);

class TempDir {
 public:
  enum Mode {
    KEEP_CURRENT,  // the current directory stays where it is
    MAKE_CURRENT,  // the directory is current until the end, then the previous one again
  };

  // A new empty directory under the system's temporary directory; throws when none can be made.
  explicit TempDir(Mode mode = KEEP_CURRENT);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of the entry `name` (which may hold a subdirectory: "docs/report.txt").
  std::string file(const std::string& name) const;

  // Creates `name` with exactly `bytes`; returns its path.
  std::string write(const std::string& name, std::string_view bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of the entries, sorted.
  std::vector<std::string> names() const;

  // The subdirectory `name`, created when it does not exist yet.
  std::string subdirectory(const std::string& name) const;
  // The subdirectory `name`, emptied (or created).
  std::string fresh_subdirectory(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;  // the current directory before, when this one was made current
};

}  // namespace korvex::support
