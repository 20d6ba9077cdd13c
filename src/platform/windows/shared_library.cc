// Libraries loaded at run time through LoadLibraryExW, kept loaded to the end. The current
// directory is never searched, so that a file placed there cannot take the library's place.
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace korvex::platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname) {
  const HMODULE handle =
      LoadLibraryExW(widen(soname).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr) return std::nullopt;
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace korvex::platform
