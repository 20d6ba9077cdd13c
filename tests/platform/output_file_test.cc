// Output files in text and byte mode, the reporting of failed writes (file size limit, a full
// device), and the rule that a file not closed successfully does not survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

TEST(OutputFileTest, CreateTruncatesAndHonoursTheUmask) {
  TempDir dir;
  const std::string path = dir.write("old.dat", "previous content that is longer");
  const mode_t previous = umask(027);
  auto file = OutputFile::create(path, FileMode::BYTES, 8192);
  umask(previous);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->write("new", 3));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(support::read_file(path), "new");
  // A new file gets read and write permission for all, less the umask.
  const std::string fresh = dir.file("fresh.dat");
  const mode_t saved = umask(027);
  auto created = OutputFile::create(fresh, FileMode::BYTES, 8192);
  umask(saved);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(created->close());
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(OutputFileTest, CannotBeCreatedInAMissingDirectory) {
  TempDir dir;
  EXPECT_FALSE(OutputFile::create(dir.file("no/such.dir"), FileMode::TEXT, 8192).has_value());
}

TEST(OutputFileTest, IsDeletedUnlessClosedSuccessfully) {
  TempDir dir;
  const std::string kept = dir.file("kept.l01");
  const std::string dropped = dir.file("dropped.l01");
  const std::string discarded = dir.file("discarded.l01");
  {
    auto a = OutputFile::create(kept, FileMode::TEXT, 16);
    auto b = OutputFile::create(dropped, FileMode::TEXT, 16);
    auto c = OutputFile::create(discarded, FileMode::TEXT, 16);
    ASSERT_TRUE(a && b && c);
    for (OutputFile* f : {&*a, &*b, &*c}) ASSERT_TRUE(f->write("line\n", 5));
    EXPECT_TRUE(a->close());
    c->discard();
    EXPECT_FALSE(file_exists(discarded)) << "discard deletes at once";
    EXPECT_FALSE(c->ok());
    EXPECT_FALSE(c->write("x", 1));
    EXPECT_TRUE(file_exists(dropped)) << "still being written";
  }
  EXPECT_TRUE(file_exists(kept));
  EXPECT_FALSE(file_exists(dropped));
}

TEST(OutputFileTest, MovesTransferTheFileAndAssignmentDropsTheOldOne) {
  TempDir dir;
  const std::string first = dir.file("first.dat");
  const std::string second = dir.file("second.dat");
  auto created = OutputFile::create(first, FileMode::BYTES, 8);
  ASSERT_TRUE(created.has_value());
  OutputFile file = std::move(*created);
  created.reset();  // the moved-from object must not delete what it handed over
  EXPECT_TRUE(file_exists(first));
  EXPECT_EQ(file.path(), first);
  ASSERT_TRUE(file.write("one", 3));
  auto other = OutputFile::create(second, FileMode::BYTES, 8);
  ASSERT_TRUE(other.has_value());
  file = std::move(*other);  // "first" was never closed: it goes
  EXPECT_FALSE(file_exists(first));
  ASSERT_TRUE(file.write("two", 3));
  ASSERT_TRUE(file.close());
  EXPECT_EQ(support::read_file(second), "two");
}

TEST(OutputFileTest, WriteAfterCloseFails) {
  TempDir dir;
  auto file = OutputFile::create(dir.file("x.dat"), FileMode::BYTES, 8);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->close());
  EXPECT_FALSE(file->write("late", 4));
  EXPECT_FALSE(file->ok());
}

// Runs `body` in a child process and returns its exit status (or -1 when it did not exit).
template <typename Body>
int status_of_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With the file size limited (and SIGXFSZ ignored), write(2) stops short and then fails. Each
// bit of the child's exit status names one expectation that failed.
TEST(OutputFileFailure, FileSizeLimitFailsTheWriteOrTheCloseAndLeavesNoFile) {
  TempDir dir;
  const std::string path = dir.file("limited.l01");
  for (std::size_t buffer_size : {std::size_t{64}, std::size_t{8192}}) {
    SCOPED_TRACE("buffer size " + std::to_string(buffer_size));
    const int status = status_of_child([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 64;
      int faults = 0;
      {
        auto file = OutputFile::create(path, FileMode::TEXT, buffer_size);
        if (!file) return 65;
        const std::string line = std::string(codec::NEWLINE_COLUMN, 'L') + "\n";
        bool every_write_ok = true;
        for (int i = 0; i < 50; ++i)
          every_write_ok = file->write(line.data(), line.size()) && every_write_ok;
        // With the big buffer, 4000 bytes fit without any write(2): only the close can tell.
        if (buffer_size < 4000) {
          if (every_write_ok) faults |= 1;
          if (file->ok()) faults |= 2;
        }
        if (file->close()) faults |= 4;
        if (file->ok()) faults |= 8;
        if (!file_exists(path)) faults |= 16;  // a failed close leaves the file to the caller
      }
      if (file_exists(path)) faults |= 32;  // ... and destruction deletes it
      return faults;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(OutputFileFailure, FullDeviceFailsAndIsNeverUnlinked) {
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    auto file = OutputFile::create("/dev/full", FileMode::BYTES, 8192);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->write("abc", 3)) << "only buffered so far";
    EXPECT_FALSE(file->close()) << "the flush at closing fails and must be reported";
    EXPECT_FALSE(file->ok());
  }
  {
    auto file = OutputFile::create("/dev/full", FileMode::BYTES, 4);
    ASSERT_TRUE(file.has_value());
    const std::string block(100, 'b');
    EXPECT_FALSE(file->write(block.data(), block.size()));
    EXPECT_FALSE(file->write("x", 1)) << "failures are sticky";
    file->discard();
  }
  struct stat info;
  ASSERT_EQ(stat("/dev/full", &info), 0) << "a device must survive a failed or discarded file";
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

}  // namespace
}  // namespace korvex::platform
