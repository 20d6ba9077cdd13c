// The character sets against iconv itself: the bytes of each set converted to UTF-8 by iconv(3)
// come back byte for byte; the decoding in each kind of blocks that the processor has against the
// plain one on damaged text.
#include "mailpath/char_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "mailpath/blocks_cases.h"
#include "support/mail_transforms.h"
#include "support/sample_data.h"

namespace korvex::mailpath {
namespace {

std::string to_utf8(CharSet set, const std::string& bytes) {
  return support::to_utf8(bytes, iconv_name(set));
}

std::string decoded(const CharSetDecoder& decoder, const std::string& text, bool plainly = false) {
  std::string out(text.size(), '\0');
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  auto* to = reinterpret_cast<std::uint8_t*>(out.data());
  out.resize(plainly ? decoder.decode_plainly(in, text.size(), to)
                     : decoder.decode(in, text.size(), to));
  return out;
}

std::string decoded_in(const CharSetDecoder& decoder, Blocks blocks, const std::string& text) {
  std::string out(text.size(), '\0');
  out.resize(decoder.decode_in(blocks, reinterpret_cast<const std::uint8_t*>(text.data()),
                               text.size(), reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

// Every byte of the set in a shuffled order, many times over so that the blocks meet every
// alignment.
std::string every_byte_shuffled(CharSet set) {
  support::Rng rng(static_cast<std::uint64_t>(set) + 1);
  std::string bytes;
  for (int round = 0; round < 20; ++round) {
    std::vector<int> values(256);
    std::iota(values.begin(), values.end(), 0);
    for (std::size_t k = values.size() - 1; k > 0; --k)
      std::swap(values[k], values[rng.below(k + 1)]);
    for (int value : values) bytes += static_cast<char>(value);
  }
  return bytes;
}

std::string set_name(CharSet set) {
  std::string name(char_set_name(set));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class CharSetTest : public ::testing::TestWithParam<CharSet> {
 protected:
  CharSetTest() : decoder_(CharSetDecoder::make(GetParam())) {}
  std::optional<CharSetDecoder> decoder_;
};

// iconv's UTF-8 of every byte comes back, decoded the plain way, as the bytes it was made of.
TEST_P(CharSetTest, EveryByteComesBackFromIconvsUtf8) {
  ASSERT_TRUE(decoder_.has_value());
  const std::string bytes = every_byte_shuffled(GetParam());
  EXPECT_EQ(decoded(*decoder_, to_utf8(GetParam(), bytes), true), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sets, CharSetTest, ::testing::ValuesIn(CHAR_SETS),
                         [](const auto& info) { return set_name(info.param); });

// The decoding of a set in one kind of blocks, each kind a case of its own.
class CharSetBlocksTest : public ::testing::TestWithParam<std::tuple<CharSet, Blocks>> {
 protected:
  CharSetBlocksTest() : decoder_(CharSetDecoder::make(set())) {}

  void SetUp() override {
    ASSERT_TRUE(decoder_.has_value());
    if (const auto missing = testing::missing_instructions(blocks())) GTEST_SKIP() << *missing;
    if (!decoder_->can_decode_in(blocks())) {
      GTEST_SKIP() << char_set_name(set()) << " is never decoded in "
                   << testing::blocks_name(blocks())
                   << " blocks: its characters lie on no pages that they read";
    }
  }

  CharSet set() const { return std::get<0>(GetParam()); }
  Blocks blocks() const { return std::get<1>(GetParam()); }

  std::optional<CharSetDecoder> decoder_;
};

// iconv's UTF-8 of every byte comes back as the bytes it was made of.
TEST_P(CharSetBlocksTest, EveryByteComesBackFromIconvsUtf8) {
  const std::string bytes = every_byte_shuffled(set());
  EXPECT_EQ(decoded_in(*decoder_, blocks(), to_utf8(set(), bytes)), bytes);
}

// Valid sequences of the set and of other characters, lone bytes, cut and overlong sequences and
// surrogates, in texts of every length up to several blocks: both ways decode alike.
TEST_P(CharSetBlocksTest, DecodeAsThePlainWayOnDamagedText) {
  support::Rng rng(99);
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  const std::string utf8 = to_utf8(set(), all);
  const std::string pieces[] = {"\xE2\x82\xAC", "\xC3",         "\xE2\x82",     "\xE0\x80\x80",
                                "\xC0\xAF",     "\xED\xA0\x80", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80",
                                "\x80",         "\r\n"};
  for (int text_number = 0; text_number < 400; ++text_number) {
    std::string text;
    const std::size_t length = rng.below(300);
    while (text.size() < length) {
      switch (rng.below(3)) {
        case 0: {
          const std::size_t at = rng.below(utf8.size() - 3);
          text += utf8.substr(at, 1 + rng.below(3));  // may cut a sequence
          break;
        }
        case 1:
          text += pieces[rng.below(std::size(pieces))];
          break;
        default:
          text += static_cast<char>(rng.byte());
      }
    }
    ASSERT_EQ(decoded_in(*decoder_, blocks(), text), decoded(*decoder_, text, true))
        << "text " << text_number;
  }
}

// Every first byte before the second bytes where the forms of two and three bytes change (the
// continuation bytes' ends, the second bytes that make an overlong form or a surrogate): each
// kind of block judges them as the plain way does.
TEST_P(CharSetBlocksTest, JudgeEveryFirstByteBeforeEachSecondAsThePlainWay) {
  std::string text;
  for (int first = 0; first < 256; ++first) {
    for (const char second : {'\x00', '\x7F', '\x80', '\x9F', '\xA0', '\xBF', '\xC0', '\xFF'}) {
      for (const char third : {'\x80', '\xBF', 'A'}) {
        text += {static_cast<char>(first), second, third, 'a'};
      }
    }
  }
  EXPECT_EQ(decoded_in(*decoder_, blocks(), text), decoded(*decoder_, text, true));
}

INSTANTIATE_TEST_SUITE_P(Sets, CharSetBlocksTest,
                         ::testing::Combine(::testing::ValuesIn(CHAR_SETS),
                                            ::testing::ValuesIn(ALL_BLOCKS)),
                         [](const auto& info) {
                           return set_name(std::get<0>(info.param)) +
                                  testing::blocks_name(std::get<1>(info.param));
                         });

struct KnownAnswer {
  CharSet set;
  std::string utf8;
  std::string bytes;
};

// Characters that the sets place differently, the undefined bytes of Windows-1252, a character
// the set does not hold (its sequence becomes its first byte) and bytes that begin no sequence
// (copied as they are).
TEST(CharSetDecoder, KnownAnswers) {
  const KnownAnswer answers[] = {
      {CharSet::LATIN_1, "\xC3\xA9\xC2\x80 A", "\xE9\x80 A"},
      {CharSet::LATIN_1, "\xE2\x82\xAC", "\xE2"},
      {CharSet::WINDOWS_1252, "\xE2\x82\xAC\xC5\xBD", "\x80\x8E"},
      {CharSet::WINDOWS_1252, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
      {CharSet::WINDOWS_1252, "\xC2\x80", "\xC2"},  // U+0080: Windows-1252 has the euro there
      {CharSet::CP437, "\xE2\x95\x90\xC3\xA9\xE2\x96\xA0", "\xCD\x82\xFE"},
      {CharSet::CP850, "\xC3\xB8\xC4\xB1", "\x9B\xD5"},
      {CharSet::CP437, "\xC3\xB8", "\xC3"},  // CP437 has no o with stroke
      {CharSet::LATIN_1, "\xC3", "\xC3"},
      {CharSet::LATIN_1, "a\xC3(b\xA9", "a\xC3(b\xA9"},
  };
  for (const KnownAnswer& answer : answers) {
    const std::optional<CharSetDecoder> decoder = CharSetDecoder::make(answer.set);
    ASSERT_TRUE(decoder.has_value());
    EXPECT_EQ(decoded(*decoder, answer.utf8), answer.bytes) << char_set_name(answer.set);
    EXPECT_EQ(decoded(*decoder, answer.utf8, true), answer.bytes) << char_set_name(answer.set);
  }
}

TEST(Utf8Sequence, TextsCutInsideACharacter) {
  const struct {
    const char* text;
    bool cut;
  } cases[] = {
      {"", false},         {"ab", false},      {"a\xC3", true},         {"a\xC3\xA9", false},
      {"\xE2", true},      {"\xE2\x82", true}, {"\xE2\x82\xAC", false}, {"\x82\xAC", false},
      {"a\xF0\x9F", false}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(ends_inside_sequence(
                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              c.cut)
        << ::testing::PrintToString(text);
  }
}

TEST(Utf8Sequence, ValidFormsOnlyOfAtMostThreeBytes) {
  auto at = [](const std::string& text) {
    return utf8_sequence_at(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  EXPECT_EQ(at("A").length, 1);
  EXPECT_EQ(at("\xC3\xA9").code_point, 0xE9u);
  EXPECT_EQ(at("\xE2\x82\xAC").code_point, 0x20ACu);
  EXPECT_EQ(at("\xE2\x82\xAC").length, 3);
  EXPECT_EQ(at("\xC3").length, 0);              // cut short
  EXPECT_EQ(at("\xC1\xBF").length, 0);          // overlong
  EXPECT_EQ(at("\xE0\x9F\xBF").length, 0);      // overlong
  EXPECT_EQ(at("\xED\xA0\x80").length, 0);      // a surrogate
  EXPECT_EQ(at("\xF0\x9F\x98\x80").length, 0);  // beyond any single-byte set
  EXPECT_EQ(at("\xA9").length, 0);              // a continuation byte
}

}  // namespace
}  // namespace korvex::mailpath
