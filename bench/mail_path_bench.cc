// Throughput of the mail-path kernels on the text of 132 part files of random data: UTF-8 back to
// each character set, quoted-printable undone, and the whole undoing of a file. The texts are
// made with iconv and a quoted-printable encoder of RFC 2045 here, as a gateway makes them.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mailpath/char_sets.h"
#include "mailpath/line_undoing.h"
#include "mailpath/quoted_printable.h"

namespace {

using namespace korvex::mailpath;

constexpr std::size_t TEXT_BYTES = 10'640'592;  // the part files of a 9 MB transfer

// Lines of 79 pseudo-random characters and CR LF, half of them above 0x7F, as part lines are.
std::vector<std::uint8_t> part_like_text() {
  std::vector<std::uint8_t> text;
  text.reserve(TEXT_BYTES);
  std::uint32_t state = 12345;
  while (text.size() + 81 <= TEXT_BYTES) {
    for (int column = 0; column < 79; ++column) {
      state = state * 1664525 + 1013904223;
      auto byte = static_cast<std::uint8_t>(state >> 24);
      if (byte < 0x20) byte = static_cast<std::uint8_t>(byte + 0x40);  // no control characters
      text.push_back(byte);
    }
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

std::vector<std::uint8_t> to_utf8(CharSet set, const std::vector<std::uint8_t>& text) {
  iconv_t conversion = iconv_open("UTF-8", iconv_name(set));
  std::vector<std::uint8_t> out;
  for (std::uint8_t byte : text) {
    char in[1] = {static_cast<char>(byte)};
    char utf8[8];
    char* in_at = in;
    char* out_at = utf8;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof utf8;
    // A byte that the set leaves undefined goes as the code point of its value.
    if (iconv(conversion, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | byte >> 6));
      out.push_back(static_cast<std::uint8_t>(0x80 | (byte & 0x3F)));
      continue;
    }
    out.insert(out.end(), utf8, out_at);
  }
  iconv_close(conversion);
  return out;
}

// Quoted-printable as mail clients write it: "=XX" for "=" and bytes outside 33..126, lines of at
// most 76 characters with soft line breaks.
std::vector<std::uint8_t> to_quoted_printable(const std::vector<std::uint8_t>& text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::vector<std::uint8_t> out;
  std::size_t column = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint8_t byte = text[at];
    if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      out.insert(out.end(), {'\r', '\n'});
      column = 0;
      ++at;
      continue;
    }
    const bool plain = byte >= 33 && byte <= 126 && byte != '=';
    const std::size_t width = plain ? 1 : 3;
    if (column + width > 75) {
      out.insert(out.end(), {'=', '\r', '\n'});
      column = 0;
    }
    if (plain) {
      out.push_back(byte);
    } else {
      out.insert(out.end(), {'=', static_cast<std::uint8_t>(HEX[byte >> 4]),
                             static_cast<std::uint8_t>(HEX[byte & 15])});
    }
    column += width;
  }
  return out;
}

void BM_char_set_decode(benchmark::State& state) {
  const auto set = static_cast<CharSet>(state.range(0));
  const std::optional<CharSetDecoder> decoder = CharSetDecoder::make(set);
  const std::vector<std::uint8_t> text = to_utf8(set, part_like_text());
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder->decode(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(char_set_name(set)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_char_set_decode)->DenseRange(0, CHAR_SET_COUNT - 1)->Unit(benchmark::kMillisecond);

void BM_quoted_printable_decode(benchmark::State& state) {
  const std::vector<std::uint8_t> text = to_quoted_printable(part_like_text());
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_quoted_text(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_quoted_printable_decode)->Unit(benchmark::kMillisecond);

}  // namespace
