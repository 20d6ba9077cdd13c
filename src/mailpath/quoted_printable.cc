// Quoted-printable decoding of one line: the escapes and the soft line break of RFC 2045, and
// nothing else changed.
#include "mailpath/quoted_printable.h"

#include <array>
#include <cstring>
#include <vector>

namespace korvex::mailpath {

namespace {

// The value of a hexadecimal digit, or 0xFF.
constexpr std::array<std::uint8_t, 256> make_hex_values() {
  std::array<std::uint8_t, 256> values{};
  for (auto& value : values) value = 0xFF;
  for (int d = 0; d < 10; ++d) values['0' + d] = static_cast<std::uint8_t>(d);
  for (int d = 0; d < 6; ++d) {
    values['A' + d] = static_cast<std::uint8_t>(10 + d);
    values['a' + d] = static_cast<std::uint8_t>(10 + d);
  }
  return values;
}
constexpr std::array<std::uint8_t, 256> HEX_VALUES = make_hex_values();
static_assert(HEX_VALUES['0'] == 0 && HEX_VALUES['F'] == 15 && HEX_VALUES['f'] == 15 &&
              HEX_VALUES['G'] == 0xFF && HEX_VALUES['='] == 0xFF);

}  // namespace

namespace {

// HEX_VALUES computed, so that a block of positions is judged side by side: the value of a
// digit, 0xFF for any other byte.
inline std::uint8_t hex_value(std::uint8_t c) {
  const auto digit = static_cast<std::uint8_t>(c - '0');
  const auto letter = static_cast<std::uint8_t>((c | 0x20) - 'a');
  const auto is_digit = static_cast<std::uint8_t>(-static_cast<std::uint8_t>(digit < 10));
  const auto is_letter = static_cast<std::uint8_t>(-static_cast<std::uint8_t>(letter < 6));
  return static_cast<std::uint8_t>((digit & is_digit) | ((letter + 10) & is_letter) |
                                   (0xFF & ~(is_digit | is_letter)));
}

// Whether an escape begins at `p` (two bytes after it there). A position is judged by itself and
// the two before it: the digits of an escape go into its byte, every other position gives one
// byte. Decoding escape after escape gives the same, since a digit is never an "=".
inline std::uint8_t begins_escape(const std::uint8_t* p) {
  return static_cast<std::uint8_t>(p[0] == '=') &
         static_cast<std::uint8_t>((hex_value(p[1]) | hex_value(p[2])) <= 0x0F);
}

constexpr std::size_t BLOCK = 64;

[[gnu::always_inline]] inline std::size_t decode_escape_blocks(const std::uint8_t* __restrict in,
                                                               std::size_t count, std::size_t first,
                                                               std::uint8_t* __restrict out,
                                                               std::size_t& written_so_far) {
  std::size_t written = written_so_far;
  std::size_t block = first;
  for (; block + BLOCK + 2 <= count; block += BLOCK) {
    std::uint8_t escape[BLOCK + 2];
    for (std::size_t j = 0; j < BLOCK + 2; ++j) escape[j] = begins_escape(in + block - 2 + j);
    std::uint8_t value[BLOCK];
    std::uint8_t keep[BLOCK];
    for (std::size_t j = 0; j < BLOCK; ++j) {
      const std::uint8_t* p = in + block + j;
      const auto decoded =
          static_cast<std::uint8_t>(hex_value(p[1]) << 4 | (hex_value(p[2]) & 0x0F));
      const auto mask = static_cast<std::uint8_t>(-escape[j + 2]);
      value[j] = static_cast<std::uint8_t>((decoded & mask) | (p[0] & ~mask));
      keep[j] = static_cast<std::uint8_t>(1 ^ (escape[j + 1] | escape[j]));
    }
    for (std::size_t j = 0; j < BLOCK; ++j) {
      out[written] = value[j];
      written += keep[j];
    }
  }
  written_so_far = written;
  return block;
}

[[gnu::target("avx2")]] std::size_t decode_escapes_wide(const std::uint8_t* in, std::size_t count,
                                                        std::size_t first, std::uint8_t* out,
                                                        std::size_t& written) {
  return decode_escape_blocks(in, count, first, out, written);
}

std::size_t decode_escapes_narrow(const std::uint8_t* in, std::size_t count, std::size_t first,
                                  std::uint8_t* out, std::size_t& written) {
  return decode_escape_blocks(in, count, first, out, written);
}

bool avx2_available() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

std::size_t decode_quoted_escapes(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  // Position by position at both ends, in blocks between.
  auto one_position = [&](std::size_t at, std::size_t& written) {
    const bool consumed = (at >= 1 && count - (at - 1) >= 3 && begins_escape(in + at - 1)) ||
                          (at >= 2 && begins_escape(in + at - 2));
    if (consumed) return;
    if (count - at >= 3 && begins_escape(in + at)) {
      out[written++] =
          static_cast<std::uint8_t>(hex_value(in[at + 1]) << 4 | hex_value(in[at + 2]));
    } else {
      out[written++] = in[at];
    }
  };
  std::size_t written = 0;
  std::size_t at = 0;
  for (; at < count && at < 2; ++at) one_position(at, written);
  if (at == 2) {
    at = avx2_available() ? decode_escapes_wide(in, count, at, out, written)
                          : decode_escapes_narrow(in, count, at, out, written);
  }
  for (; at < count; ++at) one_position(at, written);
  return written;
}

std::size_t decode_quoted_text(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
  // First the soft line breaks go, line by line; then the escapes, over the whole text at once.
  std::vector<std::uint8_t> lines(count);
  std::uint8_t* const joined_lines = lines.data();
  const bool cr_ends_line = std::memchr(in, '\n', count) == nullptr;
  const std::uint8_t line_end = cr_ends_line ? '\r' : '\n';
  std::size_t joined = 0;
  std::size_t at = 0;
  while (at < count) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(in + at, line_end, count - at));
    const std::size_t stop = end != nullptr ? static_cast<std::size_t>(end - in) : count;
    std::size_t content = stop;
    if (!cr_ends_line) {
      while (content > at && in[content - 1] == '\r') --content;
    }
    if (content > at && in[content - 1] == '=') {
      std::memcpy(joined_lines + joined, in + at, content - 1 - at);
      joined += content - 1 - at;
    } else {
      const std::size_t through = end != nullptr ? stop + 1 : stop;
      std::memcpy(joined_lines + joined, in + at, through - at);
      joined += through - at;
    }
    at = end != nullptr ? stop + 1 : count;
  }
  return decode_quoted_escapes(joined_lines, joined, out);
}

bool looks_quoted_printable(const std::uint8_t* in, std::size_t count) {
  if (count > 0 && in[count - 1] == '=') return true;
  for (std::size_t at = 0; at + 2 < count; ++at) {
    if (in[at] == '=' && (HEX_VALUES[in[at + 1]] | HEX_VALUES[in[at + 2]]) <= 0x0F) return true;
  }
  return false;
}

}  // namespace korvex::mailpath
