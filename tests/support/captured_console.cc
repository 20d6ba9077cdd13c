// The captured streams and console of the test kit: output into files of a temporary directory
// read back by name, keys from a file there. Linked into every test program through
// korvex_test_support.
#include "support/captured_console.h"

#include <gtest/gtest.h>

namespace korvex::support {

namespace {

constexpr const char* STREAM_FILE = "stream";
constexpr const char* KEY_FILE = "keys";

// Larger than anything a test writes between two flushes of its own, so that only the writer's
// flushes pass text on (the C library's default buffer is 512 bytes on some systems).
constexpr std::size_t STREAM_BUFFER = 1 << 20;

// A file of `directory` holding `keys`, open for reading from its start.
std::FILE* key_file(const TempDir& directory, std::string_view keys) {
  const std::string path = directory.write(KEY_FILE, keys);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) ADD_FAILURE() << "cannot open the keys in " << path;
  return in;
}

}  // namespace

CapturedStream::CapturedStream()
    : path_(directory_.file(STREAM_FILE)), file_(std::fopen(path_.c_str(), "wb")) {
  if (file_ == nullptr) {
    ADD_FAILURE() << "cannot create " << path_;
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, STREAM_BUFFER);
}

CapturedStream::~CapturedStream() {
  // Closed before the directory goes: a file that is open cannot be deleted everywhere.
  if (file_ != nullptr) std::fclose(file_);
}

std::string CapturedStream::text() { return text_from(0); }

std::string CapturedStream::text_from(std::size_t from) {
  if (file_ != nullptr) std::fflush(file_);
  const std::string all = passed_on();
  return from < all.size() ? all.substr(from) : std::string();
}

std::string CapturedStream::passed_on() const { return read_file(path_); }

CapturedConsole::CapturedConsole(platform::ConsoleOptions options, std::string_view keys)
    : in_(key_file(key_directory_, keys)), console_(out_.get(), err_.get(), in_, options) {}

CapturedConsole::~CapturedConsole() {
  if (in_ != nullptr) std::fclose(in_);
}

void CapturedConsole::clear() {
  out_mark_ += out().size();
  err_mark_ += err().size();
}

std::string CapturedConsole::out_passed_on() const {
  const std::string text = out_.passed_on();
  return out_mark_ < text.size() ? text.substr(out_mark_) : std::string();
}

std::string CapturedConsole::take() {
  const std::string text = out();
  out_mark_ += text.size();
  return text;
}

}  // namespace korvex::support
