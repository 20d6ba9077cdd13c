// The code points of a character set's bytes through Windows' MultiByteToWideChar: each byte
// converted by itself from the set's code page.
#include <windows.h>

#include "mailpath/code_points.h"

namespace korvex::mailpath {

namespace {

// The code page of each set, as Windows numbers them.
UINT code_page(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return 28591;
    case CharSet::WINDOWS_1252:
      return 1252;
    case CharSet::CP437:
      return 437;
    case CharSet::CP850:
      return 850;
  }
  return 0;
}

}  // namespace

std::optional<ByteCodePoints> byte_code_points(CharSet set) {
  const UINT page = code_page(set);
  if (IsValidCodePage(page) == 0) return std::nullopt;
  ByteCodePoints code_points{};
  for (std::size_t byte = 0; byte < code_points.size(); ++byte) {
    const char in = static_cast<char>(byte);
    // Room for two UTF-16 units: a byte that gives more than one character, or a character
    // beyond the first 65,536, is no single code point of the set. MB_USEGLYPHCHARS is not asked
    // for: it would give CP437's control bytes the PC's pictures instead of their own codes.
    wchar_t out[2] = {};
    const int written = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    code_points[byte] = written == 1 ? static_cast<std::int32_t>(out[0]) : UNDEFINED_BYTE;
  }
  return code_points;
}

}  // namespace korvex::mailpath
