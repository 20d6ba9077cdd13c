// Shared libraries loaded at run time through the dynamic loader, kept loaded to the end.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace korvex::platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname) {
  // RTLD_NODELETE: never unmapped, whatever handles are closed; RTLD_LOCAL: its names do not take
  // the place of others'.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return std::nullopt;
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace korvex::platform
