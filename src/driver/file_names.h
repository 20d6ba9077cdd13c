// The 8.3 upper-case names under which files travel: the check for a name that fits, and the
// fixed mapping that gives any other name a valid one for the part files and the headers.
#pragma once

#include <string>
#include <string_view>

namespace korvex::driver {

inline constexpr std::size_t MAX_BASE_CHARS = 8;
inline constexpr std::size_t MAX_EXTENSION_CHARS = 3;  // after the dot

// A name split into an upper-case base name and extension (with its dot, or empty).
struct DosName {
  std::string base;       // "REPORT"
  std::string extension;  // ".TXT" or ""
  std::string full() const { return base + extension; }
};

// True for the characters that an 8.3 name may hold besides letters and digits.
bool is_dos_name_char(char c);

// True when `name` is already an 8.3 name (in either case): 1 to 8 characters of base name, at
// most one dot, at most 3 characters after it, only letters, digits and _-$~!#%&{}()@'.
bool fits_dos_name(std::string_view name);

// The 8.3 name of `name`: split at the last dot; in the base, every invalid character (also any
// further dot) becomes "_" and it is cut to 8 characters ("_" when empty); in the extension,
// invalid characters become "_" and it is cut to 3; both in upper case. For a name that fits
// this is just its upper-case form.
DosName dos_name(std::string_view name);

}  // namespace korvex::driver
