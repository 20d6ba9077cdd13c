// The command line as the driver takes it: the program's arguments in UTF-8, on every system.
// Built by the driver's entry point from the argc and argv that main hands over.
#pragma once

#include <string>
#include <vector>

namespace korvex::platform {

class ProgramArguments {
 public:
  // The arguments of this run. On POSIX they are `argv` as given, nothing copied: the driver's
  // entry point builds them before the run holds its memory reserve, when no allocation may
  // fail. On Windows they are read again from the command line in UTF-16 (the C runtime's `argv`
  // holds only what the ANSI code page can say) and turned into UTF-8, with "\" between the names
  // of a path written "/", which the Win32 calls take alike and the program's own path handling
  // knows.
  ProgramArguments(int argc, char** argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  int count() const { return count_; }
  // argv-style: count() strings, then a null.
  char** values() const { return values_; }

 private:
  int count_;
  char** values_;
  std::vector<std::string> strings_;  // the Windows arguments that values_ points into
  std::vector<char*> pointers_;
};

}  // namespace korvex::platform
