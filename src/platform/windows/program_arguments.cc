// The program's arguments on Windows: the command line in UTF-16, split as the C runtime splits
// it (CommandLineToArgvW) and turned into UTF-8.
#include "platform/program_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <new>

#include "platform/windows/wide_text.h"

namespace korvex::platform {

ProgramArguments::ProgramArguments(int argc, char** argv) : count_(argc), values_(argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  try {
    for (int i = 0; i < count; ++i) {
      std::string argument = narrow(wide[i]);
      std::replace(argument.begin(), argument.end(), '\\', '/');
      strings_.push_back(std::move(argument));
    }
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
    count_ = count;
    values_ = pointers_.data();
  } catch (const std::bad_alloc&) {
    // Without the memory for a copy the run gets the C runtime's arguments; it ends soon anyway.
    strings_.clear();
    pointers_.clear();
  }
  LocalFree(wide);
}

}  // namespace korvex::platform
