// The 8.3 naming of the files that the jobs read and write.
// One mapping serves every job, so the encoder and the decoder agree on the names of the parts.
#include "driver/file_names.h"

#include <string_view>

namespace korvex::driver {

namespace {

constexpr std::string_view DOS_PUNCTUATION = "_-$~!#%&{}()@'";

bool is_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// `prefix`, then `part` with invalid characters turned into "_" and the rest upper case, cut to
// `limit` characters.
std::string mapped(std::string_view part, std::size_t limit, std::string_view prefix = {}) {
  std::string out(prefix);
  for (char c : part.substr(0, limit)) out += is_dos_name_char(c) ? upper(c) : '_';
  return out;
}

}  // namespace

bool is_dos_name_char(char c) {
  return is_letter_or_digit(c) || DOS_PUNCTUATION.find(c) != std::string_view::npos;
}

bool fits_dos_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > MAX_BASE_CHARS || extension.size() > MAX_EXTENSION_CHARS) {
    return false;
  }
  for (char c : base) {
    if (!is_dos_name_char(c)) return false;
  }
  for (char c : extension) {  // a second dot lands here and fails
    if (!is_dos_name_char(c)) return false;
  }
  return true;
}

DosName dos_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  DosName out;
  out.base = mapped(name.substr(0, dot), MAX_BASE_CHARS);
  if (out.base.empty()) out.base.push_back('_');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1, MAX_EXTENSION_CHARS);
    if (!extension.empty()) out.extension = mapped(extension, MAX_EXTENSION_CHARS, ".");
  }
  return out;
}

}  // namespace korvex::driver
