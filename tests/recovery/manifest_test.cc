// The manifest of the recovery files: the SHA-256 against its known answers, the two manifest
// lines as written (text, sequence values, line check) and read back, and the strict reading that
// refuses every text an encode of the file could not have written.
#include "recovery/manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"

namespace korvex::recovery {
namespace {

// Gives a view of the text without copying it, so the characters must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Two lower-case digits a byte, the high half first: 0xBA gives "ba". digest_text writes upper
// case, so the two forms are not interchangeable.
std::string hex(const FileDigest& digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : digest) {
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0xF];
  }
  return out;
}

// The known answers of FIPS 180-2 and the empty message.
TEST(FileDigest, Sha256KnownAnswers) {
  // The last message has 56 bytes. With the end mark and the 8-byte length that makes 65, more
  // than one 64-byte block of SHA-256, so its padding runs into a second block.
  const struct {
    std::string message;
    std::string digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    const std::optional<FileDigest> digest = sha256(bytes_of(c.message));
    ASSERT_TRUE(digest) << c.message;
    EXPECT_EQ(hex(*digest), c.digest) << c.message;
  }
}

// Apart from single bytes, these piece sizes do not divide into 64-byte blocks evenly, so the
// digest has to carry partial blocks from one update to the next.
TEST(FileDigest, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
  // One million "a" in pieces of 1, 71, 72 and 1000 bytes (and an empty piece between).
  const std::string piece_source(1000, 'a');
  for (std::size_t piece : {1u, 71u, 72u, 1000u}) {
    Sha256 digest;
    for (std::size_t done = 0; done < 1'000'000; done += piece) {
      // The last piece may be shorter: 71 leaves 36 bytes at the end and 72 leaves 64.
      const std::size_t count = std::min(piece, 1'000'000 - done);
      digest.update(bytes_of(std::string_view(piece_source).substr(0, count)));
      // An empty update in the middle of the message must leave the digest unchanged.
      if (done == 0) digest.update({});
    }
    const FileDigest value = digest.finish();
    EXPECT_TRUE(digest.ok());
    EXPECT_EQ(hex(value), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0")
        << "pieces of " << piece;
  }
}

// The manifest of a 100,000-byte file encoded with -r 10.
constexpr std::int64_t FILE_SIZE = 100000;
// 100,000 bytes make 1389 lines of 72 bytes, the last one partly filled, and 10 percent of them is
// 138.9, rounded up to 139. The digest is a pattern, not the hash of a file: its bytes are 0x01,
// 0x26, 0x4B and so on, wrapping at 256, so the eighth is 260 - 256 = 0x04.
Manifest sample_manifest() {
  Manifest manifest{{plan_layout(1389, 139), 10}, {}};
  for (int i = 0; i < DIGEST_BYTES; ++i) manifest.digest[std::size_t(i)] = std::uint8_t(i * 37 + 1);
  return manifest;
}

TEST(Manifest, TextsAsWritten) {
  const Manifest manifest = sample_manifest();
  // S follows from the other counts: 1389 + 139 = 1528 shards need 6 stripes of at most 255, as 5
  // hold only 1275.
  EXPECT_EQ(parameters_text(manifest.parameters),
            " KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=0001389 M=0000139 S=0006 R=10 B=72");
  EXPECT_EQ(digest_text(manifest.digest),
            " SHA256 01264B7095BADF04294E7398BDE2072C51769BC0E50A2F54799EC3E80D32577C");
  // The widest counts still fit their columns.
  const CodeParameters widest{plan_layout(138889, 69445), 50};
  // 138889 lines are what 9,999,999 bytes need, and half of them rounds up to 69445. Together they
  // are 208334 shards, which 817 stripes of 255 just hold with one place to spare.
  EXPECT_EQ(parameters_text(widest),
            " KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=0138889 M=0069445 S=0817 R=50 B=72");
}

TEST(Manifest, LinesAreCheckedTextLinesOfTheirOwnSequenceValuesAndReadBack) {
  const Manifest manifest = sample_manifest();
  std::uint8_t parameters[codec::LINE_BUFFER_SIZE];
  std::uint8_t digest[codec::LINE_BUFFER_SIZE];
  build_manifest_lines(manifest, parameters, digest);
  // Each entry points into the buffers filled above and pairs the line with the sequence value and
  // text it must carry.
  const struct {
    std::uint8_t* line;
    std::uint16_t sequence;
    std::string text;
  } lines[] = {{parameters, PARAMETERS_SEQUENCE, parameters_text(manifest.parameters)},
               {digest, DIGEST_SEQUENCE, digest_text(manifest.digest)}};
  for (const auto& l : lines) {
    EXPECT_EQ(l.line[codec::NEWLINE_COLUMN], '\n');
    EXPECT_TRUE(codec::matches_check(l.line));
    EXPECT_EQ(codec::decode_line(codec::LineMode::TEXT, l.line), l.sequence);
    EXPECT_GE(l.sequence, codec::DATA_SEQUENCE_LIMIT);  // no data line carries it
    // The payload has no terminating zero, so its length is given. Equality also shows that the
    // text fills the payload exactly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.line + codec::PAYLOAD_COLUMN),
                          codec::PAYLOAD_BYTES),
              l.text);
  }
  // The parameters are read against the size of the file, because the counts must be those that
  // its encode would plan.
  EXPECT_EQ(parse_parameters_text(lines[0].text, FILE_SIZE), manifest.parameters);
  EXPECT_EQ(parse_digest_text(lines[1].text), manifest.digest);
}

TEST(Manifest, ParametersAreReadForEveryPercentAndSizeAnEncodeCanHave) {
  // The sizes sit at the edges of a line: 1 and 72 bytes make one line, 73 make two, and 9,999,999
  // make 138889.
  for (std::int64_t size : {1, 72, 73, 100000, 9999999}) {
    const std::int64_t lines = (size + SHARD_BYTES - 1) / SHARD_BYTES;
    for (int percent = MIN_RECOVERY_PERCENT; percent <= MAX_RECOVERY_PERCENT; ++percent) {
      const CodeParameters p{plan_layout(lines, recovery_line_count(lines, percent)), percent};
      ASSERT_EQ(parse_parameters_text(parameters_text(p), size), p) << size << " " << percent;
    }
  }
}

TEST(Manifest, ParametersThatNoEncodeOfTheFileWritesAreRefused) {
  const std::string good = parameters_text(sample_manifest().parameters);
  // The unchanged text must be accepted first, or the refusals below would prove nothing about the
  // single change in each.
  ASSERT_TRUE(parse_parameters_text(good, FILE_SIZE));
  // Each text with one thing wrong.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    // Replacements have the length of what they replace, so the other fields keep their columns. A
    // "from" that is not in the text makes replace throw instead of testing the good text
    // unnoticed.
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The counts in a case are chosen so that one rule refuses it. For percent 51, 708.39 rounds up
  // to 709 recovery lines, and 1389 + 709 = 2098 shards need 9 stripes, so the text agrees with
  // itself and only the percent is out of range. One more shard of file size gives 1390 lines
  // against N=0001389.
  const struct {
    std::string text;
    std::int64_t file_size;
    const char* fault;
  } cases[] = {
      {good, FILE_SIZE + SHARD_BYTES, "the file has another number of lines"},
      {good, 0, "an empty file has no recovery lines"},
      {good, 10'000'000, "a file larger than a header holds"},
      {replaced("N=0001389", "N=0001390"), FILE_SIZE, "lines not those of the file"},
      {replaced("M=0000139", "M=0000138"), FILE_SIZE, "recovery lines not those of the percent"},
      {replaced("S=0006", "S=0005"), FILE_SIZE, "stripes of more than 255 shards"},
      {replaced("S=0006", "S=0007"), FILE_SIZE, "more stripes than planned"},
      {replaced("S=0006", "S=9999"), FILE_SIZE, "absurd stripes"},
      {replaced("R=10", "R=00"), FILE_SIZE, "percent 0"},
      {replaced("M=0000139 S=0006 R=10", "M=0000709 S=0009 R=51"), FILE_SIZE, "percent 51"},
      {replaced("B=72", "B=64"), FILE_SIZE, "another shard size"},
      {replaced("V1", "V2"), FILE_SIZE, "another layout"},
      {replaced("GF256", "GF2^8"), FILE_SIZE, "another code"},
      {replaced("N=0001389", "N=1389   "), FILE_SIZE, "a count without its leading zeros"},
      {replaced("N=0001389", "N=+001389"), FILE_SIZE, "a signed count"},
      {replaced(" KORVEX", "KORVEX "), FILE_SIZE, "a field out of its column"},
      {good + " ", FILE_SIZE, "73 characters"},
      {good.substr(0, 71), FILE_SIZE, "71 characters"},
      {replaced("RECOVERY", "recovery"), FILE_SIZE, "lower case"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_parameters_text(c.text, c.file_size)) << c.fault << ": '" << c.text << "'";
  }
}

TEST(Manifest, DigestTextsOfAnyOtherFormAreRefused) {
  const std::string good = digest_text(sample_manifest().digest);
  ASSERT_TRUE(parse_digest_text(good));
  std::string lower = good;
  lower[13] = 'b';  // the "B" of the third byte, 0x4B
  std::string foreign = good;
  // The digits begin at column 8, so column 20 is the first digit of the seventh byte, 0xDF, and
  // "G" is no hexadecimal digit.
  foreign[20] = 'G';
  std::string mark = good;
  mark[1] = 'X';
  // The shifted text still has 72 characters, so its length alone cannot refuse it; the last one
  // lacks its final digit.
  for (const std::string& text : {lower, foreign, mark, good.substr(1) + " ", good.substr(0, 71)}) {
    EXPECT_FALSE(parse_digest_text(text)) << text;
  }
}

}  // namespace
}  // namespace korvex::recovery
