// The mail path model's conversion of 8-bit text to UTF-8 where the C library has iconv(3), as
// the gateways and tools of a Linux mail path convert it. Chosen by tests/CMakeLists.txt.
#include <gtest/gtest.h>
#include <iconv.h>

#include "support/mail_transforms.h"

namespace korvex::support {

std::string to_utf8(const std::string& text, const char* iconv_name) {
  iconv_t conversion = iconv_open("UTF-8", iconv_name);
  if (conversion == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert from " << iconv_name;
    return text;
  }
  std::string utf8;
  for (char byte : text) {
    char in[1] = {byte};
    char out[8];
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    if (iconv(conversion, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      const auto value = static_cast<unsigned char>(byte);
      utf8 += static_cast<char>(0xC0 | value >> 6);
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    } else {
      utf8.append(out, out_at);
    }
  }
  iconv_close(conversion);
  return utf8;
}

}  // namespace korvex::support
