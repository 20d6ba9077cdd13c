// The code points of a character set's bytes through iconv(3): each byte converted to UTF-32 by
// itself, in a fresh conversion state.
#include "platform/code_points.h"

#include <iconv.h>

#include <bit>
#include <cstddef>

namespace korvex::platform {

namespace {

// An iconv conversion that is closed with its record.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Conversion() {
    if (ok()) iconv_close(handle_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The code point of one byte of the set, or UNDEFINED_BYTE.
  std::int32_t code_point(std::uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    // Room for two characters, so that a byte that gives more than one is seen as such.
    std::uint32_t out[2] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = sizeof in;
    std::size_t out_left = sizeof out;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every byte
    if (iconv(handle_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        out_left != sizeof out - sizeof out[0]) {
      return UNDEFINED_BYTE;
    }
    return static_cast<std::int32_t>(out[0]);
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::optional<ByteCodePoints> byte_code_points(const SystemCharSet& set) {
  // UTF-32 in the processor's byte order, without a byte-order mark.
  Conversion conversion(std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE",
                        set.iconv_name);
  if (!conversion.ok()) return std::nullopt;
  ByteCodePoints code_points{};
  for (std::size_t byte = 0; byte < code_points.size(); ++byte) {
    code_points[byte] = conversion.code_point(static_cast<std::uint8_t>(byte));
  }
  return code_points;
}

}  // namespace korvex::platform
