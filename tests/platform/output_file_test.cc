// Output files in text and byte mode and what every system does alike: refusals, moves, writes
// after closing. The rules of names that differ by system are in output_file_posix_test.cc and
// files_windows_test.cc.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// Writes `pieces` one after another, each through a separate write call.
bool write_pieces(OutputFile& file, const std::vector<std::string>& pieces) {
  bool all_ok = true;
  for (const std::string& piece : pieces) all_ok = file.write(piece.data(), piece.size()) && all_ok;
  return all_ok;
}

// The hidden entries of `dir`: files being written, or left behind.
std::vector<std::string> hidden_in(const TempDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : support::names_in(dir.path())) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

TEST(OutputFileTest, TextModeWritesCrLfAndByteModeWritesAsGiven) {
  TempDir dir;
  const std::string long_line = std::string(300, 'q') + "\n";
  const std::vector<std::string> pieces = {"ab\n", "", "\n", "c", "d\ne\n", long_line, "\r\nz"};
  const std::string as_given = "ab\n\ncd\ne\n" + long_line + "\r\nz";
  const std::string as_text = "ab\r\n\r\ncd\r\ne\r\n" + std::string(300, 'q') + "\r\n" + "\r\r\nz";
  for (std::size_t buffer_size : {1, 2, 5, 64, 8192}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    for (FileMode mode : {FileMode::TEXT, FileMode::BYTES}) {
      const std::string path = dir.file("out.txt");
      auto file = OutputFile::create(path, mode, buffer_size);
      ASSERT_TRUE(file.has_value());
      EXPECT_TRUE(write_pieces(*file, pieces));
      EXPECT_TRUE(file->ok());
      EXPECT_TRUE(file->close());
      EXPECT_TRUE(file->close()) << "a second close reports the first one's result";
      EXPECT_EQ(support::read_file(path), mode == FileMode::TEXT ? as_text : as_given);
    }
  }
}

TEST(OutputFileTest, WholeLinesGiveTheSameBytesAsPlainWrites) {
  TempDir dir;
  // A whole line, and buffers that it fills exactly in byte mode, in text mode (with its CR), and
  // with a byte to spare.
  const std::string line = std::string(codec::NEWLINE_COLUMN, 'x') + "\n";
  constexpr std::size_t LINE = codec::LINE_LENGTH;
  for (std::size_t buffer_size : {std::size_t{1}, LINE, LINE + 1, LINE + 2, std::size_t{8192}}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    for (FileMode mode : {FileMode::TEXT, FileMode::BYTES}) {
      const std::string path = dir.file("lines.txt");
      auto file = OutputFile::create(path, mode, buffer_size);
      ASSERT_TRUE(file.has_value());
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(file->write_line(line.data(), line.size()));
        EXPECT_TRUE(file->write("-e:\n", 4));
      }
      EXPECT_TRUE(file->close());
      std::string expected;
      for (int i = 0; i < 5; ++i) {
        expected += mode == FileMode::TEXT ? std::string(codec::NEWLINE_COLUMN, 'x') + "\r\n-e:\r\n"
                                           : line + "-e:\n";
      }
      EXPECT_EQ(support::read_file(path), expected);
    }
  }
}

TEST(OutputFileTest, DirectoryAtTheNameIsRefused) {
  TempDir dir;
  const std::string path = dir.subdirectory("REPORT.TXT");
  EXPECT_FALSE(OutputFile::create(path, FileMode::BYTES, 8192).has_value());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
}

TEST(OutputFileTest, CannotBeCreatedInAMissingDirectory) {
  TempDir dir;
  EXPECT_FALSE(OutputFile::create(dir.file("no/such.dir"), FileMode::TEXT, 8192).has_value());
}

TEST(OutputFileTest, MovesTransferTheFileAndAssignmentDropsTheOldOne) {
  TempDir dir;
  const std::string first = dir.file("first.dat");
  const std::string second = dir.file("second.dat");
  auto created = OutputFile::create(first, FileMode::BYTES, 8);
  ASSERT_TRUE(created.has_value());
  OutputFile file = std::move(*created);
  created.reset();  // the moved-from object must not delete what it handed over
  EXPECT_EQ(file.path(), first);
  ASSERT_TRUE(file.write("one", 3));
  auto other = OutputFile::create(second, FileMode::BYTES, 8);
  ASSERT_TRUE(other.has_value());
  file = std::move(*other);  // "first" was never closed: it goes
  ASSERT_TRUE(file.write("two", 3));
  ASSERT_TRUE(file.close());
  EXPECT_FALSE(file_exists(first));
  EXPECT_EQ(support::read_file(second), "two");
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
}

TEST(OutputFileTest, WriteAfterCloseFails) {
  TempDir dir;
  auto file = OutputFile::create(dir.file("x.dat"), FileMode::BYTES, 8);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->close());
  EXPECT_FALSE(file->write("late", 4));
  EXPECT_FALSE(file->ok());
}

}  // namespace
}  // namespace korvex::platform
