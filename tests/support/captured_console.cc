// The captured streams and console of the test kit: output into memory streams, keys from a
// temporary file. Linked into every test program through korvex_test_support.
#include "support/captured_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvex::support {

namespace {

// A temporary file holding `keys`, read from its start.
std::FILE* key_file(std::string_view keys) {
  std::FILE* in = std::tmpfile();
  if (in == nullptr) {
    ADD_FAILURE() << "no temporary file for the keys";
    return std::fopen("/dev/null", "rb");
  }
  std::fwrite(keys.data(), 1, keys.size(), in);
  std::rewind(in);
  return in;
}

}  // namespace

CapturedStream::CapturedStream() : file_(open_memstream(&buffer_, &size_)) {
  if (file_ == nullptr) ADD_FAILURE() << "open_memstream failed";
}

CapturedStream::~CapturedStream() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(buffer_);
}

std::string CapturedStream::text() { return text_from(0); }

std::string CapturedStream::text_from(std::size_t from) {
  std::fflush(file_);
  if (buffer_ == nullptr || from >= size_) return std::string();
  return std::string(buffer_ + from, size_ - from);
}

std::string CapturedStream::passed_on() const {
  return buffer_ == nullptr ? std::string() : std::string(buffer_, size_);
}

CapturedConsole::CapturedConsole(platform::ConsoleOptions options, std::string_view keys)
    : in_(key_file(keys)), console_(out_.get(), err_.get(), in_, options) {}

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
