// A shared library loaded while the program runs, for a library that few runs need: loading it
// at start-up would cost every run its time and memory.
#pragma once

#include <optional>

namespace korvex::platform {

// A library opened by its shared-object name. It stays loaded until the process ends, even when
// this record is gone: a library may have registered exit handlers in its own code.
class SharedLibrary {
 public:
  // Why a library could not be opened: it is not there (or not usable), or the system had no
  // memory to map it.
  enum class Failure : unsigned char { NOT_LOADABLE, NO_MEMORY };

  // Opens `soname` as the dynamic loader finds it ("libcrypto.so.3"); none when it cannot, and
  // then `failure`, when given, says why.
  static std::optional<SharedLibrary> open(const char* soname, Failure* failure = nullptr);

  // The address of the function or object `name` of the library; nullptr when it has none.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace korvex::platform
