// The byte reader: full reads across buffer refills, short reads only at the end of the file,
// and positioning that drops what was buffered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/files.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// The encoder reads its data file in blocks of one data line each.
constexpr std::size_t BLOCK = codec::PAYLOAD_BYTES;

TEST(ByteReaderTest, ReadsEveryByteInRequestsOfAnySize) {
  TempDir dir;
  const std::string content = support::sample_bytes(1000, 1);
  const std::string path = dir.write("data.bin", content);
  for (std::size_t buffer_size : std::vector<std::size_t>{1, 7, BLOCK, 8192}) {
    for (std::size_t request : std::vector<std::size_t>{1, 5, BLOCK, 100, 4096}) {
      SCOPED_TRACE(std::to_string(buffer_size) + " / " + std::to_string(request));
      auto reader = ByteReader::open(path, buffer_size);
      ASSERT_TRUE(reader.has_value());
      std::string got;
      std::vector<std::uint8_t> block(request);
      for (;;) {
        const std::size_t n = reader->read(block.data(), request);
        got.append(reinterpret_cast<const char*>(block.data()), n);
        if (n < request) break;  // short only at the end
      }
      EXPECT_EQ(got, content);
      EXPECT_EQ(reader->read(block.data(), request), 0u);
    }
  }
}

TEST(ByteReaderTest, SeekDropsTheBufferAndReadsFromTheNewPosition) {
  TempDir dir;
  const std::string content = support::sample_bytes(500, 2);
  const std::string path = dir.write("data.bin", content);
  auto reader = ByteReader::open(path, 64);
  ASSERT_TRUE(reader.has_value());
  std::uint8_t block[BLOCK];
  ASSERT_EQ(reader->read(block, 10), 10u);  // fills the buffer with bytes 0..63
  for (std::int64_t offset : {432, 3, 499, 0}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(reader->seek(offset));
    const std::size_t expected = std::min<std::size_t>(BLOCK, 500 - offset);
    ASSERT_EQ(reader->read(block, BLOCK), expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), expected),
              content.substr(offset, expected));
  }
  // After the end of the file a seek makes the bytes readable again.
  ASSERT_TRUE(reader->seek(490));
  EXPECT_EQ(reader->read(block, BLOCK), 10u);
  ASSERT_TRUE(reader->seek(480));
  EXPECT_EQ(reader->read(block, BLOCK), 20u);
  EXPECT_FALSE(reader->seek(-1));
}

TEST(ByteReaderTest, RefusesMissingFilesAndDirectories) {
  TempDir dir;
  EXPECT_FALSE(ByteReader::open(dir.file("missing"), 8192).has_value());
  EXPECT_FALSE(ByteReader::open(dir.path(), 8192).has_value());
}

}  // namespace
}  // namespace korvex::platform
