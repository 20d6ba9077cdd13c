// The byte reader: full reads across buffer refills, short reads only at the end of the file,
// and positioning that drops what was buffered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

TEST(ByteReaderTest, ReadsEveryByteInRequestsOfAnySize) {
  TempDir dir;
  const std::string content = support::sample_bytes(1000, 1);
  const std::string path = dir.write("data.bin", content);
  for (std::size_t buffer_size : {1, 7, 72, 8192}) {
    for (std::size_t request : {1, 5, 72, 100, 4096}) {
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
  std::uint8_t block[72];
  ASSERT_EQ(reader->read(block, 10), 10u);  // fills the buffer with bytes 0..63
  for (std::int64_t offset : {432, 3, 499, 0}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(reader->seek(offset));
    const std::size_t expected = std::min<std::size_t>(72, 500 - offset);
    ASSERT_EQ(reader->read(block, 72), expected);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), expected),
              content.substr(offset, expected));
  }
  // After the end of the file a seek makes the bytes readable again.
  ASSERT_TRUE(reader->seek(490));
  EXPECT_EQ(reader->read(block, 72), 10u);
  ASSERT_TRUE(reader->seek(480));
  EXPECT_EQ(reader->read(block, 72), 20u);
  EXPECT_FALSE(reader->seek(-1));
}

TEST(ByteReaderTest, RefusesMissingFilesAndDirectories) {
  TempDir dir;
  EXPECT_FALSE(ByteReader::open(dir.file("missing"), 8192).has_value());
  EXPECT_FALSE(ByteReader::open(dir.path(), 8192).has_value());
}

}  // namespace
}  // namespace korvex::platform
