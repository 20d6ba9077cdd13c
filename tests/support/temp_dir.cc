// The temporary directory of the test kit and its whole-file helpers, on std::filesystem.
// Linked into every test program through korvex_test_support.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace korvex::support {

namespace fs = std::filesystem;

// An unopened file buffer yields no characters, so a missing file gives the same empty string as
// an empty one. Binary mode keeps line ends as they are stored on every platform.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check below covers a failed open, a failed
  // write and a failed flush alike.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void write_file(const std::string& path, const void* bytes, std::size_t count) {
  write_file(path, std::string_view(static_cast<const char*>(bytes), count));
}

std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::string make_unique_directory(const std::string& prefix) {
  // Names drawn at random until one is free: creating a directory fails where anything stands,
  // so two tests (or two test programs) never share one.
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int ATTEMPTS = 100;
  std::random_device seed;
  // Seeded from the system rather than with a constant, so that test programs running at once are
  // unlikely to draw the same names.
  std::mt19937_64 rng(seed());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    std::string name = prefix;
    // The minus one leaves out the string's terminating null: 37 - 1 = 36 characters, indexes 0 to
    // 35.
    for (int k = 0; k < 8; ++k) name += LETTERS[rng() % (sizeof LETTERS - 1)];
    std::error_code error;
    if (fs::create_directory(base / name, error)) return (base / name).generic_string();
    // False without an error means that a directory of this name exists, so another name is tried;
    // an error ends the search.
    if (error) break;
  }
  throw std::runtime_error("cannot create a temporary directory " + prefix + "... in " +
                           base.generic_string());
}

TempDir::TempDir(Mode mode) {
  path_ = make_unique_directory("korvex_test_");
  if (mode == MAKE_CURRENT) {
    // Stays empty under KEEP_CURRENT, which tells the destructor to leave the current directory
    // alone.
    previous_ = fs::current_path().string();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Goes back before the removal, since Windows does not remove a directory that is current. The
  // error_code overloads report failures without throwing out of the destructor.
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
  const std::string path = file(name);
  write_file(path, bytes);
  return path;
}

std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

bool TempDir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::vector<std::string> TempDir::names() const { return names_in(path_); }

std::string TempDir::subdirectory(const std::string& name) const {
  // Makes missing parents too, and accepts a directory that already exists.
  fs::create_directories(file(name));
  return file(name);
}

std::string TempDir::fresh_subdirectory(const std::string& name) const {
  // A name that does not exist is no error here.
  fs::remove_all(file(name));
  return subdirectory(name);
}

}  // namespace korvex::support
