// The mail path model's conversion of 8-bit text to UTF-8 on Windows, through the system's code
// pages, as the gateways and tools of a Windows mail path convert it. Chosen by
// tests/CMakeLists.txt where there is no iconv.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "support/mail_transforms.h"

namespace korvex::support {

namespace {

// The code page of each 8-bit set that the tests name by its iconv name.
struct NamedCodePage {
  const char* iconv_name;
  UINT code_page;
};
constexpr NamedCodePage CODE_PAGES[] = {
    {"ISO-8859-1", 28591}, {"CP1252", 1252}, {"CP437", 437}, {"CP850", 850}, {"KOI8-R", 20866},
};

}  // namespace

std::string to_utf8(const std::string& text, const char* iconv_name) {
  const auto named = std::find_if(
      std::begin(CODE_PAGES), std::end(CODE_PAGES),
      [&](const NamedCodePage& c) { return std::strcmp(c.iconv_name, iconv_name) == 0; });
  if (named == std::end(CODE_PAGES)) {
    ADD_FAILURE() << "no code page is known for " << iconv_name;
    return text;
  }
  std::string utf8;
  for (char byte : text) {
    wchar_t wide[2];
    const int units =
        MultiByteToWideChar(named->code_page, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
    char out[8];
    const int length =
        units > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr)
                  : 0;
    if (length > 0) {
      utf8.append(out, static_cast<std::size_t>(length));
    } else {
      const auto value = static_cast<unsigned char>(byte);
      utf8 += static_cast<char>(0xC0 | value >> 6);
      utf8 += static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return utf8;
}

}  // namespace korvex::support
