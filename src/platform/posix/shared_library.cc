// Shared libraries loaded at run time through the dynamic loader, kept loaded to the end.
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace korvex::platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname, Failure* failure) {
  // RTLD_NODELETE: never unmapped, whatever handles are closed; RTLD_LOCAL: its names do not take
  // the place of others'.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    // The loader names the system's error in its text: a mapping refused for the address space's
    // limit says ENOMEM's, a library that is not installed ENOENT's.
    const char* error = dlerror();
    if (failure != nullptr) {
      const bool no_memory =
          error != nullptr && std::strstr(error, std::strerror(ENOMEM)) != nullptr;
      *failure = no_memory ? Failure::NO_MEMORY : Failure::NOT_LOADABLE;
    }
    return std::nullopt;
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace korvex::platform
