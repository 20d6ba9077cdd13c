// The fast codec kernels against their plain reference forms: group writing and reading and
// whole lines encoded and decoded, on edge and random inputs (the CRCs: crc_test.cc).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/alphabet.h"
#include "codec/crc_fold.h"
#include "codec/group_chars.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"
#include "reference/reference_kernels.h"
#include "support/sample_data.h"

namespace korvex::codec {
namespace {

using Line = std::array<std::uint8_t, LINE_BUFFER_SIZE>;
using Group = std::array<std::uint8_t, GROUP_WIDTH>;

Group fast_group(std::uint32_t value) {
  Group g{};
  write_group(value, g.data());
  return g;
}

Group reference_group(std::uint32_t value) {
  Group g{};
  reference::write_group(value, g.data());
  return g;
}

TEST(GroupWriting, MatchesDivisionAtTheEdges) {
  for (std::uint32_t v :
       {0u, 215u, 216u, 46655u, 46656u, 46657u, 10077695u, 10077696u, 0x7FFFFFFEu, 0x7FFFFFFFu}) {
    EXPECT_EQ(fast_group(v), reference_group(v)) << v;
  }
  // Outside what the codec writes, the fast form still keeps the four low digits.
  for (std::uint32_t v : {0x80000000u, 2176782335u, 2176782336u, 0xFFFFFFFFu}) {
    EXPECT_EQ(fast_group(v), reference_group(v)) << v;
  }
}

TEST(GroupWriting, MatchesDivisionAroundEveryPairBoundary) {
  // The pair table splits at multiples of 46,656: both sides of every split, over all 32 bits.
  for (std::uint64_t high = 0; high * PAIR_RANGE <= 0xFFFFFFFFu; ++high) {
    for (std::int64_t offset : {-1, 0, 1, 215, 216}) {
      const std::int64_t v = static_cast<std::int64_t>(high * PAIR_RANGE) + offset;
      if (v < 0 || v > 0xFFFFFFFF) continue;
      ASSERT_EQ(fast_group(static_cast<std::uint32_t>(v)),
                reference_group(static_cast<std::uint32_t>(v)))
          << v;
    }
  }
}

TEST(GroupWriting, MatchesDivisionOnRandomValues) {
  support::Rng rng(11);
  for (int i = 0; i < 1000000; ++i) {
    const std::uint32_t v = static_cast<std::uint32_t>(rng.next() & 0x7FFFFFFF);
    ASSERT_EQ(fast_group(v), reference_group(v)) << v;
  }
}

TEST(GroupReading, MatchesFormulaForEdgeDigitsAndForeignBytes) {
  // Digits 0, 1, 32, 42, 65, 214, 215 and bytes outside the alphabet, in every combination.
  const std::vector<std::uint8_t> bytes = {
      ALPHABET[0],   ALPHABET[1], ALPHABET[32], ALPHABET[42], ALPHABET[65], ALPHABET[214],
      ALPHABET[215], 0x00,        0x0A,         0x0D,         0x20,         0x2A,
      0x7F,          0x91,        0x93,         0xFD,         0xFE,         0xFF};
  for (std::uint8_t a : bytes) {
    for (std::uint8_t b : bytes) {
      for (std::uint8_t c : bytes) {
        for (std::uint8_t d : bytes) {
          const Group g = {a, b, c, d};
          ASSERT_EQ(group_value(g.data()), reference::group_value(g.data()))
              << int(a) << " " << int(b) << " " << int(c) << " " << int(d);
        }
      }
    }
  }
}

TEST(GroupReading, MatchesFormulaForEveryByteInEveryColumn) {
  support::Rng rng(12);
  for (int column = 0; column < GROUP_WIDTH; ++column) {
    for (int byte = 0; byte < 256; ++byte) {
      for (int round = 0; round < 20; ++round) {
        Group g;
        for (auto& c : g) c = rng.byte();
        g[column] = static_cast<std::uint8_t>(byte);
        ASSERT_EQ(group_value(g.data()), reference::group_value(g.data())) << column << " " << byte;
      }
    }
  }
}

// A line buffer whose columns from CHECK_COLUMN on hold marks that the codec must leave alone.
Line marked_line() {
  Line line;
  for (int i = 0; i < LINE_BUFFER_SIZE; ++i) line[i] = static_cast<std::uint8_t>(0xA0 + i);
  return line;
}

std::vector<std::array<std::uint8_t, PAYLOAD_BYTES>> edge_and_random_payloads(int random_count) {
  std::vector<std::array<std::uint8_t, PAYLOAD_BYTES>> payloads;
  for (int fill : {0x00, 0xFF, 0x01, 0xFE, 0x7F, 0x80}) {
    payloads.emplace_back();
    payloads.back().fill(static_cast<std::uint8_t>(fill));
  }
  // Only the spare bits set, and every group at 2^31 - 1 with its spare bit clear.
  payloads.emplace_back();
  for (int i = GROUP_WIDTH - 1; i < PAYLOAD_BYTES; i += GROUP_WIDTH) payloads.back()[i] = 0x01;
  payloads.emplace_back();
  payloads.back().fill(0xFF);
  for (int i = GROUP_WIDTH - 1; i < PAYLOAD_BYTES; i += GROUP_WIDTH) payloads.back()[i] = 0xFE;
  support::Rng rng(15);
  for (int i = 0; i < random_count; ++i) {
    payloads.emplace_back();
    for (auto& b : payloads.back()) b = rng.byte();
  }
  return payloads;
}

TEST(LineKernels, EncodeMatchesReferenceInBothModes) {
  support::Rng rng(16);
  for (const auto& payload : edge_and_random_payloads(20000)) {
    for (LineMode mode : {LineMode::DATA, LineMode::TEXT}) {
      const std::uint32_t limit = mode == LineMode::DATA ? DATA_SEQUENCE_LIMIT : 65536;
      for (std::uint32_t seq : {0u, limit - 1, static_cast<std::uint32_t>(rng.below(limit))}) {
        Line fast = marked_line();
        std::memcpy(fast.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
        Line plain = fast;
        encode_line(mode, fast.data(), static_cast<std::uint16_t>(seq));
        reference::encode_line(mode, plain.data(), static_cast<std::uint16_t>(seq));
        ASSERT_EQ(fast, plain) << (mode == LineMode::DATA ? "data " : "text ") << seq;
      }
    }
  }
}

// Received lines of every kind: intact, with one character replaced by any byte, with a "*" in
// column 0 before and without ":" in column 2, and plain random bytes.
std::vector<Line> received_lines() {
  support::Rng rng(17);
  std::vector<Line> lines;
  for (const auto& payload : edge_and_random_payloads(3000)) {
    Line line = marked_line();
    std::memcpy(line.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
    encode_line(LineMode::DATA, line.data(),
                static_cast<std::uint16_t>(rng.below(DATA_SEQUENCE_LIMIT)));
    lines.push_back(line);
    Line damaged = line;
    damaged[rng.below(CONTENT_COLUMNS)] = rng.byte();
    lines.push_back(damaged);
    Line starred = line;
    starred[0] = '*';
    lines.push_back(starred);
    starred[2] = ':';
    lines.push_back(starred);
  }
  for (int i = 0; i < 3000; ++i) {
    Line line = marked_line();
    for (int c = 0; c < CONTENT_COLUMNS; ++c) line[c] = rng.byte();
    lines.push_back(line);
    for (int c = 0; c < CONTENT_COLUMNS; ++c) line[c] = ALPHABET[rng.below(RADIX)];
    lines.push_back(line);
  }
  return lines;
}

TEST(LineKernels, DecodeMatchesReferenceOnAnyReceivedLine) {
  for (const Line& received : received_lines()) {
    for (LineMode mode : {LineMode::DATA, LineMode::TEXT}) {
      Line fast = received;
      Line plain = received;
      const std::uint16_t got = decode_line(mode, fast.data());
      const std::uint16_t want = reference::decode_line(mode, plain.data());
      ASSERT_EQ(got, want);
      // Columns 0-3 are unspecified after decoding; the payload columns and the rest are not.
      ASSERT_EQ(0, std::memcmp(fast.data() + PAYLOAD_COLUMN, plain.data() + PAYLOAD_COLUMN,
                               LINE_BUFFER_SIZE - PAYLOAD_COLUMN));
    }
  }
}

}  // namespace
}  // namespace korvex::codec
