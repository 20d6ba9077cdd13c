// What each byte of an 8-bit character set stands for in Unicode, as the system converts it:
// iconv(3) of the C library on Linux, MultiByteToWideChar on Windows (code_points_*.cc).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "mailpath/char_sets.h"

namespace korvex::mailpath {

// A byte that the set leaves undefined, or that the system converts to no single character.
inline constexpr std::int32_t UNDEFINED_BYTE = -1;

// The code point of each of the 256 bytes, or UNDEFINED_BYTE.
using ByteCodePoints = std::array<std::int32_t, 256>;

// The code points of the bytes of `set`; none when the system cannot convert the set.
std::optional<ByteCodePoints> byte_code_points(CharSet set);

}  // namespace korvex::mailpath
