// Throughput of the mail-path kernels on the text of 132 part files of random data: UTF-8 back to
// each character set and quoted-printable undone, in each kind of block the processor has, the
// whole undoing of a file and the detection on its first lines. The texts are made with iconv,
// a quoted-printable encoder of RFC 2045 (line ends kept, or encoded as mutt and s-nail encode
// them), a quote prefix and a fold here, as a gateway or a mail client makes them.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/char_classes.h"
#include "mailpath/char_sets.h"
#include "mailpath/line_undoing.h"
#include "mailpath/path_detection.h"
#include "mailpath/path_undoer.h"
#include "mailpath/quoted_printable.h"

namespace {

using namespace korvex::mailpath;
namespace codec = korvex::codec;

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

// How the line ends of the text go into quoted-printable.
enum class LineEnds {
  KEPT,                     // CR LF as it is, soft line breaks "=" and CR LF
  CR_BEFORE_LINE_BREAK,     // "=0D" and LF, soft line breaks "=" and LF (mutt)
  CR_LF_BEFORE_SOFT_BREAK,  // "=0D=0A" and a soft line break of "=" and LF (s-nail)
};

// Quoted-printable as mail clients write it: "=XX" for "=" and bytes outside 33..126, lines of at
// most 76 characters with soft line breaks.
std::vector<std::uint8_t> to_quoted_printable(const std::vector<std::uint8_t>& text,
                                              LineEnds line_ends = LineEnds::KEPT) {
  std::vector<std::uint8_t> out;
  std::size_t column = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint8_t byte = text[at];
    if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      switch (line_ends) {
        case LineEnds::KEPT:
          out.insert(out.end(), {'\r', '\n'});
          break;
        case LineEnds::CR_BEFORE_LINE_BREAK:
          out.insert(out.end(), {'=', '0', 'D', '\n'});
          break;
        case LineEnds::CR_LF_BEFORE_SOFT_BREAK:
          out.insert(out.end(), {'=', '0', 'D', '=', '0', 'A', '=', '\n'});
      }
      column = 0;
      ++at;
      continue;
    }
    const bool plain = byte >= 33 && byte <= 126 && byte != '=';
    const std::size_t width = plain ? 1 : 3;
    if (column + width > 75) {
      if (line_ends == LineEnds::KEPT) {
        out.insert(out.end(), {'=', '\r', '\n'});
      } else {
        out.insert(out.end(), {'=', '\n'});
      }
      column = 0;
    }
    if (plain) {
      out.push_back(byte);
    } else {
      out.insert(out.end(),
                 {'=', static_cast<std::uint8_t>(codec::HEX_DIGITS[byte >> codec::HEX_DIGIT_BITS]),
                  static_cast<std::uint8_t>(codec::HEX_DIGITS[byte % codec::HEX_BASE])});
    }
    column += width;
  }
  return out;
}

// Every line with `prefix` before it, as a reply quotes it.
std::vector<std::uint8_t> quoted(const std::vector<std::uint8_t>& text, std::string_view prefix) {
  std::vector<std::uint8_t> out;
  bool line_start = true;
  for (std::uint8_t byte : text) {
    if (line_start) out.insert(out.end(), prefix.begin(), prefix.end());
    out.push_back(byte);
    line_start = byte == '\n';
  }
  return out;
}

// Every line (ending in CR LF) cut after each `width` bytes, each piece ended with CR LF.
std::vector<std::uint8_t> folded(const std::vector<std::uint8_t>& text, std::size_t width) {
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
    if (column == width) {
      out.insert(out.end(), {'\r', '\n'});
      column = 0;
    }
    out.push_back(byte);
    ++column;
  }
  return out;
}

std::string blocks_name(Blocks blocks) {
  switch (blocks) {
    case Blocks::AVX512:
      return "AVX-512";
    case Blocks::AVX2:
      return "AVX2";
    case Blocks::PLAIN:
      return "plain";
  }
  return "?";
}

// Arguments: the set, and the blocks (as ALL_BLOCKS orders them).
void BM_char_set_decode(benchmark::State& state) {
  const auto set = static_cast<CharSet>(state.range(0));
  const auto blocks = static_cast<Blocks>(state.range(1));
  const std::optional<CharSetDecoder> decoder = CharSetDecoder::make(set);
  if (!decoder || !decoder->can_decode_in(blocks)) {
    state.SkipWithError("the decoder cannot use these blocks here");
    return;
  }
  const std::vector<std::uint8_t> text = to_utf8(set, part_like_text());
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder->decode_in(blocks, text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(char_set_name(set)) + ", " + blocks_name(blocks));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_char_set_decode)
    ->ArgsProduct({benchmark::CreateDenseRange(0, CHAR_SET_COUNT - 1, 1),
                   benchmark::CreateDenseRange(0, std::size(ALL_BLOCKS) - 1, 1)})
    ->Unit(benchmark::kMillisecond);

// Argument: the blocks.
void BM_quoted_printable_decode(benchmark::State& state) {
  const auto blocks = static_cast<Blocks>(state.range(0));
  if (!processor_has(blocks)) {
    state.SkipWithError("the processor lacks these blocks");
    return;
  }
  const std::vector<std::uint8_t> text = to_quoted_printable(part_like_text());
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_quoted_text_in(blocks, text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetLabel(blocks_name(blocks));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_quoted_printable_decode)
    ->DenseRange(0, std::size(ALL_BLOCKS) - 1)
    ->Unit(benchmark::kMillisecond);

// The escapes alone, as the lines of detection are decoded (the soft line breaks stay).
void BM_quoted_escapes_decode(benchmark::State& state) {
  const std::vector<std::uint8_t> text = to_quoted_printable(part_like_text());
  std::vector<std::uint8_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_quoted_escapes(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_quoted_escapes_decode)->Unit(benchmark::kMillisecond);

// The mail paths of the whole-file undoing: what the text went through and how it is undone.
struct UndoCase {
  const char* label;
  MailPath path;
  std::vector<std::uint8_t> text;
};

UndoCase undo_case(int kind) {
  const std::vector<std::uint8_t> part = part_like_text();
  UndoCase c;
  switch (kind) {
    case 0:
      c.label = "quoted, wrapped at 72";
      c.path.quote_prefix = "> ";
      c.path.wrap_width = 72;
      c.text = quoted(folded(part, 72), "> ");
      break;
    case 1:
      c.label = "Windows-1252, wrapped in UTF-8 at 76";
      c.path.char_set = CharSet::WINDOWS_1252;
      c.path.wrap_width = 76;
      c.path.wrapped_in_utf8 = true;
      c.text = folded(to_utf8(CharSet::WINDOWS_1252, part), 76);
      break;
    case 2:
      c.label = "Windows-1252, quoted-printable";
      c.path.char_set = CharSet::WINDOWS_1252;
      c.path.quoted_printable = true;
      c.text = to_quoted_printable(to_utf8(CharSet::WINDOWS_1252, part));
      break;
    case 3:
      c.label = "quoted-printable, =0D before line breaks";
      c.path.quoted_printable = true;
      c.text = to_quoted_printable(part, LineEnds::CR_BEFORE_LINE_BREAK);
      break;
    default:
      c.label = "Latin-1, quoted-printable, =0D=0A before soft breaks";
      c.path.char_set = CharSet::LATIN_1;
      c.path.quoted_printable = true;
      c.text =
          to_quoted_printable(to_utf8(CharSet::LATIN_1, part), LineEnds::CR_LF_BEFORE_SOFT_BREAK);
  }
  return c;
}

// Argument: the kind of undo_case().
void BM_undo_file(benchmark::State& state) {
  const UndoCase c = undo_case(static_cast<int>(state.range(0)));
  const std::optional<CharSetDecoder> decoder =
      c.path.char_set ? CharSetDecoder::make(*c.path.char_set) : std::nullopt;
  UndoBuffers buffers;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        undo_file(c.text, c.path, decoder ? &*decoder : nullptr, buffers).size());
    benchmark::ClobberMemory();
  }
  state.SetLabel(c.label);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.text.size()));
}
BENCHMARK(BM_undo_file)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Detection on the first SAMPLE_BYTES of each case: no line of random data matches its check, so
// every way of undoing is tried, as on a file that no mail path explains.
void BM_detect_mail_path(benchmark::State& state) {
  const UndoCase c = undo_case(static_cast<int>(state.range(0)));
  const std::span<const std::uint8_t> sample(c.text.data(), SAMPLE_BYTES);
  CharSetDecoders decoders;
  for (auto _ : state) {
    benchmark::DoNotOptimize(detect_mail_path(sample, false, decoders).restored_lines);
  }
  state.SetLabel(c.label);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.size()));
}
BENCHMARK(BM_detect_mail_path)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
