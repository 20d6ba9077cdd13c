// Quoted-printable decoding: escapes of either case, soft line breaks after LF and CR LF, "=" that
// begins no escape; blocks against short pieces, a whole text against its lines one by one, in
// each kind of blocks that the processor has.
#include "mailpath/quoted_printable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "mailpath/blocks_cases.h"
#include "support/sample_data.h"

namespace korvex::mailpath {
namespace {

std::string escapes_decoded(const std::string& text) {
  std::string out(text.size(), '\0');
  out.resize(decode_quoted_escapes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                   reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

TEST(DecodeQuotedEscapes, KnownAnswers) {
  EXPECT_EQ(escapes_decoded("plain text"), "plain text");
  EXPECT_EQ(escapes_decoded("=3D=E9=f9=0d"), "=\xE9\xF9\r");
  EXPECT_EQ(escapes_decoded("=G1=4"), "=G1=4");  // no escape: kept as it is
  EXPECT_EQ(escapes_decoded("==41="), "=A=");
  EXPECT_EQ(escapes_decoded("a=\r\n"), "a=\r\n");
}

// Long texts go in blocks: escapes, stray "=" and digits in every alignment against the blocks
// give what the pieces of the text give, cut before an "=" (no escape stands across such a cut).
TEST(DecodeQuotedEscapes, BlocksDecodeAsShortPieces) {
  support::Rng rng(11);
  const std::string pieces[] = {"=3D", "=E9", "=e9", "=", "==", "=4", "A", "0F", "\r\n"};
  for (int text_number = 0; text_number < 300; ++text_number) {
    std::string text;
    const std::size_t length = rng.below(500);
    while (text.size() < length) {
      text += rng.chance(0.6) ? pieces[rng.below(std::size(pieces))]
                              : std::string(1, static_cast<char>(rng.byte()));
    }
    // Cut where no escape can stand across the cut: before every "=" that begins one.
    std::string expected;
    std::size_t from = 0;
    for (std::size_t at = 1; at <= text.size(); ++at) {
      if (at == text.size() || (text[at] == '=' && at - from >= 8)) {
        expected += escapes_decoded(text.substr(from, at - from));
        from = at;
      }
    }
    ASSERT_EQ(escapes_decoded(text), expected) << ::testing::PrintToString(text);
  }
}

// The decoding of whole texts in one kind of blocks, each kind a case of its own.
class DecodeQuotedText : public ::testing::TestWithParam<Blocks> {
 protected:
  void SetUp() override {
    if (const auto missing = testing::missing_instructions(GetParam())) GTEST_SKIP() << *missing;
  }

  std::string decoded_text(const std::string& text) const {
    std::string out(text.size(), '\0');
    out.resize(decode_quoted_text_in(GetParam(), reinterpret_cast<const std::uint8_t*>(text.data()),
                                     text.size(), reinterpret_cast<std::uint8_t*>(out.data())));
    return out;
  }
};

// Every byte but the line ends as the first and as the second digit of an escape, in a text long
// enough for every kind of block: an escape exactly where the C library sees two hexadecimal
// digits.
TEST_P(DecodeQuotedText, EveryByteIsADigitExactlyWhereTheCLibrarySaysSo) {
  std::string text;
  std::string expected;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    if (byte == '\r' || byte == '\n') continue;
    for (const std::string& escape : {std::string{'=', byte, 'b'}, std::string{'=', 'C', byte}}) {
      text += escape + "x";
      if (std::isxdigit(value) != 0) {
        expected += static_cast<char>(std::strtol(escape.substr(1).c_str(), nullptr, 16));
      } else {
        expected += escape;
      }
      expected += "x";
    }
  }
  EXPECT_EQ(escapes_decoded(text), expected);
  EXPECT_EQ(decoded_text(text + "\n"), expected + "\n");
}

TEST_P(DecodeQuotedText, SoftLineBreaksGoAndLineEndsStay) {
  EXPECT_EQ(decoded_text("ab=\r\ncd=E9\r\n=3D=\nef\n"), "abcd\xE9\r\n=ef\n");
  EXPECT_EQ(decoded_text("ab=\r\r\ncd"), "abcd");      // a line end converted twice
  EXPECT_EQ(decoded_text("ab=\rcd=41\r"), "abcdA\r");  // CR alone ends the lines
  EXPECT_EQ(decoded_text("last="), "last");
  EXPECT_EQ(decoded_text(""), "");
}

// The lines of random texts (escapes, stray "=", soft breaks, CRs) joined at their soft breaks and
// decoded one by one give the text decoded at once.
TEST_P(DecodeQuotedText, DecodesAsItsLinesDecodeOneByOne) {
  support::Rng rng(7);
  const std::string pieces[] = {"=3D", "=E9", "=e9", "=", "=\n", "=\r\n", "\r\n",
                                "\n",  "=4",  "==",  "A", "x",   "0F",    "\r"};
  for (int text_number = 0; text_number < 500; ++text_number) {
    std::string text;
    const std::size_t length = rng.below(400);
    while (text.size() < length) {
      text += rng.chance(0.5) ? pieces[rng.below(std::size(pieces))]
                              : std::string(1, static_cast<char>(rng.byte()));
    }
    if (text.find('\n') == std::string::npos) text += '\n';
    std::string expected;
    std::string joined;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      const bool has_end = end != std::string::npos;
      if (!has_end) end = text.size();
      std::size_t content = end;
      while (content > at && text[content - 1] == '\r') --content;
      const std::string line = text.substr(at, content - at);
      if (!line.empty() && line.back() == '=') {
        joined += line.substr(0, line.size() - 1);
      } else {
        joined += line;
        expected += escapes_decoded(joined);
        expected += text.substr(content, (has_end ? end + 1 : end) - content);
        joined.clear();
      }
      at = has_end ? end + 1 : end;
    }
    if (!joined.empty()) expected += escapes_decoded(joined);
    ASSERT_EQ(decoded_text(text), expected) << ::testing::PrintToString(text);
  }
}

// Lines of random bytes as a mail client encodes them (escapes for "=" and every byte outside
// 33..126, soft line breaks before column 76, LF or CR LF line ends) come back byte for byte,
// however the soft breaks fall against the blocks.
TEST_P(DecodeQuotedText, EncodedLinesComeBack) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  support::Rng rng(23);
  for (int text_number = 0; text_number < 200; ++text_number) {
    const std::string line_end = rng.chance(0.5) ? "\r\n" : "\n";
    const std::size_t width = 20 + rng.below(60);
    std::string original;
    std::string encoded;
    for (std::size_t line = rng.below(6); line-- > 0;) {
      std::size_t column = 0;
      for (std::size_t length = rng.below(200); length-- > 0;) {
        const auto byte = static_cast<std::uint8_t>(rng.byte());
        original += static_cast<char>(byte);
        const bool plain = byte >= 33 && byte <= 126 && byte != '=';
        if (column + (plain ? 1 : 3) > width) {
          encoded += "=" + line_end;
          column = 0;
        }
        encoded += plain ? std::string(1, static_cast<char>(byte))
                         : std::string{'=', HEX[byte >> 4], HEX[byte & 15]};
        column += plain ? 1 : 3;
      }
      original += line_end;
      encoded += line_end;
    }
    ASSERT_EQ(decoded_text(encoded), original) << ::testing::PrintToString(encoded);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, DecodeQuotedText, ::testing::ValuesIn(ALL_BLOCKS),
                         [](const auto& info) { return testing::blocks_name(info.param); });

}  // namespace
}  // namespace korvex::mailpath
