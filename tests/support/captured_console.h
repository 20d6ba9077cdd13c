// Streams and a console whose output the test reads back, and whose keys the test types in
// advance: the console that every job under test is handed instead of the terminal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "support/temp_dir.h"

namespace korvex::support {

// A stream whose text can be read back, for a console or a repair's messages: a file of a
// temporary directory of its own, fully buffered, so that what it passed on is what the writer
// flushed.
class CapturedStream {
 public:
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() const { return file_; }
  // Everything written so far (the stream is flushed first).
  std::string text();
  // What was written after the first `from` characters.
  std::string text_from(std::size_t from);
  // What the writer has passed on so far, without flushing the stream for it: tells whether
  // the writer flushed.
  std::string passed_on() const;

 private:
  TempDir directory_;
  std::string path_;
  std::FILE* file_ = nullptr;
};

// A console with the options given (no terminal unless asked) whose standard output and error
// are captured and whose standard input holds `keys`, then its end.
class CapturedConsole {
 public:
  explicit CapturedConsole(platform::ConsoleOptions options = {}, std::string_view keys = "");
  explicit CapturedConsole(std::string_view keys)
      : CapturedConsole(platform::ConsoleOptions{}, keys) {}
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  platform::Console& console() { return console_; }

  // What standard output and standard error received since the start or the last clear().
  std::string out() { return out_.text_from(out_mark_); }
  std::string err() { return err_.text_from(err_mark_); }
  void clear();
  // What the console has passed on to standard output without being flushed by the test.
  std::string out_passed_on() const;
  // What standard output received since the last take() or clear(); the next one starts here.
  std::string take();

 private:
  CapturedStream out_;
  CapturedStream err_;
  TempDir key_directory_;
  std::FILE* in_;
  platform::Console console_;
  std::size_t out_mark_ = 0;
  std::size_t err_mark_ = 0;
};

}  // namespace korvex::support
