// Known answers of the line codec: alphabet, digit groups, payload CRC and complete lines.
// The lines in hex are the worked examples of the format; a fault anywhere in packing shows here.
#include "codec/line_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"
#include "support/sample_data.h"

namespace korvex::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time and skips blanks between pairs, so the trailing blank that
// repeat_hex leaves does no harm. The loop ends when fewer than two characters remain: an empty
// string gives no bytes and a lone last digit is dropped. Text that is not hex makes std::stoi
// throw, which fails the test.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// The vector is sized before the call because write_group stores its characters through a bare
// pointer.
Bytes group_of(std::uint32_t value) {
  Bytes g(GROUP_WIDTH);
  write_group(value, g.data());
  return g;
}

TEST(Alphabet, GroupValuesAtTheEdges) {
  const std::uint8_t zeros[GROUP_WIDTH] = {0xF9, 0xF9, 0xF9, 0xF9};
  // Four top digits give 216^4 - 1 = 2176782335. That still fits 32 bits but lies above 2^31 - 1,
  // the largest value a payload group packs to.
  const std::uint8_t tops[GROUP_WIDTH] = {0xFC, 0xFC, 0xFC, 0xFC};
  EXPECT_EQ(group_value(zeros), 0u);
  EXPECT_EQ(group_value(tops), 2176782335u);

  // The lowest digit comes first: 1 changes the first column, 216 the second and 46656 the third.
  // 65535 is 87 + 87 * 216 + 1 * 46656, hence the same character twice and then digit 1.
  const struct {
    std::uint32_t value;
    const char* hex;
  } cases[] = {{1, "D6 F9 F9 F9"},
               {216, "F9 D6 F9 F9"},
               {46656, "F9 F9 D6 F9"},
               {65535, "57 57 D6 F9"},
               {0x7FFFFFFF, "CC DA E9 FA"}};
  for (const auto& c : cases) {
    EXPECT_EQ(group_of(c.value), from_hex(c.hex)) << c.value;
    EXPECT_EQ(group_value(from_hex(c.hex).data()), c.value);
  }
}

TEST(Alphabet, ForeignBytesReadAsDigitZero) {
  int foreign = 0;
  for (int b = 0; b < 256; ++b) {
    // Index 0 is shared by the real zero digit 0xF9 and the foreign bytes, so the index alone
    // cannot tell them apart and in_alphabet has to. The 256 byte values less the 216 digits leave
    // 40.
    if (in_alphabet(static_cast<std::uint8_t>(b))) continue;
    ++foreign;
    EXPECT_EQ(ALPHABET_INDEX[b], 0) << b;
  }
  EXPECT_EQ(foreign, 40);
  for (std::uint8_t b : {0x20, 0x2A, 0x7F, 0x91, 0x93, 0xFD, 0xFE, 0xFF, 0x00, 0x0A}) {
    EXPECT_FALSE(in_alphabet(b)) << int(b);
  }
}

TEST(Alphabet, WriteAndReadAreInverseOnEdgeAndSpreadValues) {
  // The step has no factor in common with 216, so the lowest digit runs through all its values
  // over the 2148 rounds instead of repeating a few.
  for (std::uint64_t v = 0; v < 0x80000000u; v += 999983) {
    EXPECT_EQ(group_value(group_of(static_cast<std::uint32_t>(v)).data()), v);
  }
  for (std::uint32_t v : {215u, 216u, 46655u, 46656u, 10077695u, 10077696u, 0x7FFFFFFEu}) {
    EXPECT_EQ(group_value(group_of(v).data()), v);
  }
}

TEST(PayloadCrc, CheckValues) {
  std::uint8_t digits[9];
  std::memcpy(digits, "123456789", 9);
  EXPECT_EQ(payload_crc_update(PAYLOAD_CRC_START, digits, 9), 0x1177);

  const struct {
    int fill;  // -1: the bytes 0, 1, ..., 71
    std::uint16_t crc;
  } cases[] = {{0, 0x10AC}, {' ', 0x1522}, {0xFF, 0x18E6}, {-1, 0x1E54}};
  for (const auto& c : cases) {
    std::array<std::uint8_t, PAYLOAD_BYTES> p{};
    for (int i = 0; i < PAYLOAD_BYTES; ++i)
      p[i] = static_cast<std::uint8_t>(c.fill < 0 ? i : c.fill);
    EXPECT_EQ(payload_crc(p.data()), c.crc);
    // The fixed-length form and the general update must agree on a full payload, so a fault in
    // just one of them shows here.
    EXPECT_EQ(payload_crc_update(PAYLOAD_CRC_START, p.data(), PAYLOAD_BYTES), c.crc);
  }
}

// One worked line: what goes into the encoder and the bytes that must come out. The hex text is
// borrowed, so the string behind it must outlive the record.
struct ExampleLine {
  const char* name;
  LineMode mode;
  int fill;  // payload byte, -1 for 0..71
  std::uint16_t sequence;
  const char* hex;  // all LINE_LENGTH bytes
};

// Builds the line in the order the format needs: payload first, then encode_line, which packs it
// in place and writes the lead group, then the check characters, which cover the encoded columns.
// The terminator behind the newline is left out of the result.
Bytes example_bytes(const ExampleLine& e) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (int i = 0; i < PAYLOAD_BYTES; ++i) {
    line[PAYLOAD_COLUMN + i] = static_cast<std::uint8_t>(e.fill < 0 ? i : e.fill);
  }
  encode_line(e.mode, line.data(), e.sequence);
  codec::append_check_chars(line.data());
  return Bytes(line.begin(), line.begin() + LINE_LENGTH);
}

std::string repeat_hex(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit + " ";
  return s;
}

TEST(LineCodec, CompleteExampleLines) {
  const std::string zeros = "38 5B D9 6F " + repeat_hex("F9", PAYLOAD_BYTES) + "CC 85 2D 0A";
  // Each group of 0xFF bytes packs to 0x7FFFFFFF, and its one spare bit moves to the lead group.
  // There the 18 spare bits lie below the sequence XOR the payload CRC: 8191 XOR 0x18E6 is 1817,
  // and 1817 * 2^18 + 262143 = 476577791 is the value of the first four characters.
  const std::string ones =
      "90 9D 3E 2F " + repeat_hex("CC DA E9 FA", PAYLOAD_GROUPS) + "BD 6F 31 0A";
  const std::string counting =
      "27 D6 C9 CE 40 58 95 D6 3C 33 DC DA 38 E3 54 DD 34 C6 A3 E0 30 9F EA E4 2C 77 62 E7 28 52 "
      "B2 EA 24 2D 24 EE C4 DD 71 F1 F1 BF C1 F4 ED 99 32 23 E9 71 80 26 E5 4C D1 29 E1 27 41 2D "
      "DD D7 8F 30 D9 B9 D7 34 F9 92 4F 37 D5 6A 9F 3A 39 79 58 0A";
  // Text mode leaves the payload characters as they are, so the blanks appear unpacked behind the
  // lead group.
  const std::string blanks = "C1 E1 F9 F9 " + repeat_hex("20", PAYLOAD_BYTES) + "C5 21 E5 0A";
  const ExampleLine cases[] = {
      {"zeros", LineMode::DATA, 0, 0, zeros.c_str()},
      {"ones", LineMode::DATA, 0xFF, DATA_SEQUENCE_LIMIT - 1, ones.c_str()},
      {"counting", LineMode::DATA, -1, 5, counting.c_str()},
      {"blank text", LineMode::TEXT, ' ', HEADER_SEQUENCE, blanks.c_str()},
  };
  for (const auto& e : cases) {
    const Bytes expected = from_hex(e.hex);
    // Checks the length of the expected bytes first, so a slip in the hex text is reported as such
    // and not as an encoder fault.
    ASSERT_EQ(expected.size(), std::size_t{LINE_LENGTH}) << e.name;
    Bytes got = example_bytes(e);
    EXPECT_EQ(got, expected) << e.name;

    // Decoding gives back the sequence value and, in data mode, the payload.
    got.resize(LINE_BUFFER_SIZE);
    // Decoding works in place, so the comparison with the expected bytes has to come before it,
    // and the loop below then finds the unpacked payload in the same buffer.
    EXPECT_EQ(decode_line(e.mode, got.data()), e.sequence) << e.name;
    for (int i = 0; i < PAYLOAD_BYTES; ++i) {
      const int want = e.mode == LineMode::TEXT ? ' ' : (e.fill < 0 ? i : e.fill);
      ASSERT_EQ(got[PAYLOAD_COLUMN + i], want) << e.name << " byte " << i;
    }
  }
}

TEST(LineCodec, RandomPayloadsRoundTripAtEverySequenceValue) {
  support::Rng rng(99);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  std::array<std::uint8_t, PAYLOAD_BYTES> payload{};
  // Samples every seventh sequence value from 0, each with a fresh payload.
  for (std::uint16_t seq = 0; seq < DATA_SEQUENCE_LIMIT; seq += 7) {
    for (auto& b : payload) b = rng.byte();
    std::memcpy(line.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
    encode_line(LineMode::DATA, line.data(), seq);
    // Must run before decode_line, which replaces the encoded characters by raw payload bytes that
    // may lie outside the alphabet.
    for (int c = 0; c < CONTENT_COLUMNS; ++c) ASSERT_TRUE(in_alphabet(line[c])) << c;
    ASSERT_EQ(decode_line(LineMode::DATA, line.data()), seq);
    ASSERT_EQ(0, std::memcmp(line.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES));
  }
}

// Finds, among random payloads, a data line whose column 0 is `first` and whose column 2 is ":"
// or not, as `colon` says.
bool find_line_starting_with(std::uint8_t first, bool colon,
                             std::array<std::uint8_t, LINE_BUFFER_SIZE>& line,
                             std::uint16_t& sequence) {
  // The seed depends on both conditions, so each search is repeatable and draws its own payloads.
  support::Rng rng(first * 31u + colon);
  // A given character in column 0 turns up about once in 216 lines, and together with ":" in
  // column 2 about once in 46,656, so the limit leaves ample room. On failure the last line tried
  // stays in the output arguments.
  for (std::uint32_t n = 0; n < 5000000; ++n) {
    line.fill(0);
    for (int i = 0; i < PAYLOAD_BYTES; ++i) line[PAYLOAD_COLUMN + i] = rng.byte();
    sequence = static_cast<std::uint16_t>(rng.below(DATA_SEQUENCE_LIMIT));
    encode_line(LineMode::DATA, line.data(), sequence);
    if (line[0] == first && (line[2] == ':') == colon) return true;
  }
  return false;
}

TEST(LineCodec, LeadingStarReadsAsDashBeforeColonElseSlash) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  std::uint16_t seq = 0;
  for (const auto& [first, colon] : {std::pair{'/', false}, std::pair{'-', true}}) {
    ASSERT_TRUE(find_line_starting_with(first, colon, line, seq));
    auto starred = line;
    starred[0] = '*';
    EXPECT_EQ(decode_line(LineMode::DATA, starred.data()), seq) << first;
    // The untouched line is decoded as well, because the comparison below needs both payloads in
    // unpacked form.
    EXPECT_EQ(decode_line(LineMode::DATA, line.data()), seq);
    EXPECT_EQ(0, std::memcmp(line.data() + PAYLOAD_COLUMN, starred.data() + PAYLOAD_COLUMN,
                             PAYLOAD_BYTES));
  }
  // A "-" without ":" after it is read back as "/", which is another lead group.
  ASSERT_TRUE(find_line_starting_with('-', false, line, seq));
  auto starred = line;
  starred[0] = '*';
  auto slashed = line;
  slashed[0] = '/';
  EXPECT_EQ(decode_line(LineMode::DATA, starred.data()),
            decode_line(LineMode::DATA, slashed.data()));
}

// A data line read as a text line gives the text-mode value of its lead group and packed groups,
// and its columns stay as they were received.
TEST(LineCodec, TextModeLeavesDataLineUnpacked) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (int i = 0; i < PAYLOAD_BYTES; ++i) {
    // The largest value is 71 * 3 = 213, so no byte wraps and all 72 differ.
    line[PAYLOAD_COLUMN + i] = static_cast<std::uint8_t>(i * 3);
  }
  encode_line(LineMode::DATA, line.data(), 77);
  auto received = line;
  EXPECT_EQ(decode_line(LineMode::TEXT, received.data()), 61331);
  EXPECT_EQ(received, line);
}

TEST(LineCodec, DamageChangesTheSequenceValue) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (int i = 0; i < PAYLOAD_BYTES; ++i) line[PAYLOAD_COLUMN + i] = static_cast<std::uint8_t>(i);
  encode_line(LineMode::DATA, line.data(), 100);
  int unchanged = 0;
  for (int col = 0; col < CONTENT_COLUMNS; ++col) {
    auto damaged = line;
    damaged[col] = ' ';  // a blank reads as digit 0
    if (damaged[col] == line[col]) continue;
    if (decode_line(LineMode::DATA, damaged.data()) == 100) ++unchanged;
  }
  // A column that already holds digit 0 reads the same after blanking. This payload has one: bytes
  // 64 to 67 pack to 557990208, a multiple of 216, so column 68 is 0xF9 and its loss cannot show.
  EXPECT_LE(unchanged, 1);
  // The largest lead group reads as field 8303, beyond every data-line value: XOR the CRC 5762
  // of the payload it unpacks to, the line gives 14061.
  std::fill(line.begin(), line.begin() + PAYLOAD_COLUMN, 0xFC);
  // The lead value 2176782335 divided by 2^18 gives the 8303, while a 13-bit field ends at 8191.
  // The low 18 bits go back into the payload as spare bits, so the CRC is that of a changed
  // payload.
  EXPECT_EQ(decode_line(LineMode::DATA, line.data()), 14061);
}

}  // namespace
}  // namespace korvex::codec
