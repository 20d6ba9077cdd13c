// Character sets through iconv: each set's 256 bytes converted to UTF-8 once, kept by code point,
// and lines of UTF-8 decoded back to the set's bytes with them.
#include "mailpath/char_sets.h"

#include <iconv.h>

namespace korvex::mailpath {

namespace {

constexpr std::uint32_t CODE_POINTS = 0x10000;  // what sequences of up to three bytes spell
constexpr int BYTE_VALUES = 256;

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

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

  // The UTF-8 form of one byte of the set; empty when the set leaves it undefined.
  std::vector<std::uint8_t> convert(std::uint8_t byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = sizeof in;
    std::size_t out_left = sizeof out;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh state for every byte
    if (iconv(handle_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return {};
    }
    return std::vector<std::uint8_t>(out, out_at);
  }

 private:
  iconv_t handle_;
};

}  // namespace

std::string_view char_set_name(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return "Latin-1";
    case CharSet::WINDOWS_1252:
      return "Windows-1252";
    case CharSet::CP437:
      return "CP437";
    case CharSet::CP850:
      return "CP850";
  }
  return "?";
}

const char* iconv_name(CharSet set) {
  switch (set) {
    case CharSet::LATIN_1:
      return "ISO-8859-1";
    case CharSet::WINDOWS_1252:
      return "CP1252";
    case CharSet::CP437:
      return "CP437";
    case CharSet::CP850:
      return "CP850";
  }
  return "";
}

Utf8Sequence utf8_sequence_at(const std::uint8_t* in, std::size_t count) {
  if (count == 0) return {};
  const std::uint8_t lead = in[0];
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead < 0xE0) {
    if (count < 2 || !is_continuation(in[1])) return {};
    return {(std::uint32_t{lead} & 0x1F) << 6 | (in[1] & 0x3F), 2};
  }
  if (lead >= 0xE0 && lead < 0xF0) {
    if (count < 3 || !is_continuation(in[1]) || !is_continuation(in[2])) return {};
    const std::uint32_t code_point =
        (std::uint32_t{lead} & 0x0F) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3F);
    if (code_point < 0x800) return {};  // an overlong form: no encoder writes one
    return {code_point, 3};
  }
  return {};
}

CharSetDecoder::CharSetDecoder(CharSet set) : set_(set), byte_of_(CODE_POINTS, -1) {}

std::optional<CharSetDecoder> CharSetDecoder::from_iconv(CharSet set) {
  Conversion to_utf8("UTF-8", iconv_name(set));
  if (!to_utf8.ok()) return std::nullopt;
  CharSetDecoder decoder(set);
  for (int value = 0; value < BYTE_VALUES; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const std::vector<std::uint8_t> utf8 = to_utf8.convert(byte);
    std::uint32_t code_point = byte;  // an undefined byte: its own value
    if (!utf8.empty()) {
      const Utf8Sequence sequence = utf8_sequence_at(utf8.data(), utf8.size());
      if (sequence.length != static_cast<int>(utf8.size())) continue;
      code_point = sequence.code_point;
    }
    // Two bytes of one code point would make the way back ambiguous; the first one stays.
    if (decoder.byte_of_[code_point] < 0) decoder.byte_of_[code_point] = byte;
  }
  return decoder;
}

std::size_t CharSetDecoder::decode(const std::uint8_t* in, std::size_t count,
                                   std::uint8_t* out) const {
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < count) {
    // Runs of ASCII, which every one of the sets holds as itself, are copied as they stand.
    if (in[at] < 0x80) {
      out[written++] = in[at++];
      continue;
    }
    const Utf8Sequence sequence = utf8_sequence_at(in + at, count - at);
    const int byte = sequence.length > 0 ? byte_of_[sequence.code_point] : -1;
    if (byte < 0) {
      out[written++] = in[at++];
      continue;
    }
    out[written++] = static_cast<std::uint8_t>(byte);
    at += static_cast<std::size_t>(sequence.length);
  }
  return written;
}

}  // namespace korvex::mailpath
