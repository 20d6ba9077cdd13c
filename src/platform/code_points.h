// What each byte of an 8-bit character set stands for in Unicode, as the system converts it:
// iconv(3) of the C library on POSIX, MultiByteToWideChar on Windows (code_points.cc of each).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace korvex::platform {

// A byte that the set leaves undefined, or that the system converts to no single character.
inline constexpr std::int32_t UNDEFINED_BYTE = -1;

// The code point of each of the 256 bytes, or UNDEFINED_BYTE.
using ByteCodePoints = std::array<std::int32_t, 256>;

// An 8-bit character set under the names that the systems' conversions know it by.
struct SystemCharSet {
  const char* iconv_name;  // iconv's name, on POSIX ("CP1252")
  unsigned code_page;      // Windows' number of its code page (1252)
};

// The code points of the bytes of `set`; none when the system cannot convert the set.
std::optional<ByteCodePoints> byte_code_points(const SystemCharSet& set);

}  // namespace korvex::platform
