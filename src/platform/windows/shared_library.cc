// Libraries loaded at run time through LoadLibraryExW, kept loaded to the end. The current
// directory is never searched, so that a file placed there cannot take the library's place.
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace korvex::platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname, Failure* failure) {
  const HMODULE handle =
      LoadLibraryExW(widen(soname).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr) {
    if (failure != nullptr) {
      const DWORD error = GetLastError();
      const bool no_memory = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ||
                             error == ERROR_COMMITMENT_LIMIT;
      *failure = no_memory ? Failure::NO_MEMORY : Failure::NOT_LOADABLE;
    }
    return std::nullopt;
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace korvex::platform
