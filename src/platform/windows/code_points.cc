// The code points of a character set's bytes through Windows' MultiByteToWideChar: each byte
// converted by itself from the set's code page.
#include "platform/code_points.h"

#include <windows.h>

#include <cstddef>

namespace korvex::platform {

std::optional<ByteCodePoints> byte_code_points(const SystemCharSet& set) {
  const UINT page = set.code_page;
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

}  // namespace korvex::platform
