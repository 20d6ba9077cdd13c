// Test helpers shared by the encoder and driver tests: a fresh directory per test, made current
// while the test runs, and a console whose output, errors and keys are files.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace korvex {

// A fresh temporary directory, removed with everything in it at the end of the test. With
// `enter`, it is the current directory until then.
class TempFiles {
 public:
  explicit TempFiles(bool enter = false) {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      dir_ = base / ("korvex-test-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(dir_)) break;
    }
    if (enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  ~TempFiles() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  std::string dir() const { return dir_.string(); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  void write_lines(const std::string& name, const std::vector<std::string>& lines) const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line;
    write(name, bytes);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  // Names of the entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// A console that is no terminal: standard output and error go to temporary files, keys come from
// `keys` (end of input after them).
class CapturedConsole {
 public:
  explicit CapturedConsole(const std::string& keys = "")
      : out_(std::tmpfile()),
        err_(std::tmpfile()),
        in_(std::tmpfile()),
        console_(out_, err_, in_, platform::ConsoleOptions{}) {
    std::fputs(keys.c_str(), in_);
    std::rewind(in_);
  }
  ~CapturedConsole() {
    std::fclose(out_);
    std::fclose(err_);
    std::fclose(in_);
  }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  platform::Console& console() { return console_; }
  // What was written since the start or the last clear().
  std::string out() { return contents(out_, out_mark_); }
  std::string err() { return contents(err_, err_mark_); }
  void clear() {
    out_mark_ = end_of(out_);
    err_mark_ = end_of(err_);
  }

 private:
  static long end_of(std::FILE* f) {
    std::fflush(f);
    return std::ftell(f);
  }
  static std::string contents(std::FILE* f, long mark) {
    const long end = end_of(f);
    std::string text(static_cast<std::size_t>(end - mark), '\0');
    std::fseek(f, mark, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), f);
    text.resize(got);
    std::fseek(f, 0, SEEK_END);
    return text;
  }

  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
  platform::Console console_;
  long out_mark_ = 0;
  long err_mark_ = 0;
};

}  // namespace korvex
