// Output files on POSIX: permission bits and the umask, links at the name, files written without
// a name, failed writes (file size limit, a full device) and the leftovers of killed runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_calls.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// The permission bits of the file at `path`, or -1 when there is none.
int permissions_of(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The hidden entries of `dir`: files being written, or left behind.
std::vector<std::string> hidden_in(const TempDir& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : support::names_in(dir.path())) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

TEST(OutputFileTest, ReplacesAnOldFileOnlyWhenClosedAndHonoursTheUmask) {
  TempDir dir;
  const std::string path = dir.write("old.dat", "previous content that is longer");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const mode_t previous = umask(027);
  auto file = OutputFile::create(path, FileMode::BYTES, 1);
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->write("new", 3));
  EXPECT_EQ(support::read_file(path), "previous content that is longer") << "until it is closed";
  ASSERT_EQ(hidden_in(dir).size(), 1u);
  EXPECT_EQ(permissions_of(dir.file(hidden_in(dir)[0])), 0600) << "as private as the old file";
  ASSERT_TRUE(file->close());
  EXPECT_EQ(support::read_file(path), "new");
  EXPECT_EQ(permissions_of(path), 0600);
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
  // A new file gets read and write permission for all, less the umask.
  const std::string fresh = dir.file("fresh.dat");
  auto created = OutputFile::create(fresh, FileMode::BYTES, 8192);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(created->close());
  umask(previous);
  EXPECT_EQ(permissions_of(fresh), 0640);
}

TEST(OutputFileTest, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  for (int bits : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(bits);
    const std::string path = dir.write("private.dat", "old");
    ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(bits)), 0);
    auto file = OutputFile::create(path, FileMode::BYTES, 8192);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("new", 3) && file->close());
    EXPECT_EQ(permissions_of(path), bits);
    EXPECT_EQ(support::read_file(path), "new");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  }
}

// A link at the name is replaced, never written through, whether it points at a file or nowhere;
// the date is set on the file itself.
TEST(OutputFileTest, LinkAtTheNameIsReplacedNotFollowed) {
  TempDir dir;
  const std::string target = dir.write("target.dat", "must stay");
  const std::string outside = dir.file("outside.dat");  // does not exist
  for (const std::string& to : {target, outside}) {
    SCOPED_TRACE(to);
    const std::string link = dir.file("REPORT.TXT");
    std::filesystem::remove(link);
    ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
    auto file = OutputFile::create(link, FileMode::BYTES, 8192);
    ASSERT_TRUE(file.has_value());
    file->set_modification_time(1'000'000'000);
    ASSERT_TRUE(file->write("restored", 8) && file->close());
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link is replaced by the file";
    EXPECT_EQ(info.st_mtime, 1'000'000'000);
    EXPECT_EQ(support::read_file(link), "restored");
    EXPECT_EQ(support::read_file(target), "must stay");
    EXPECT_FALSE(std::filesystem::exists(outside));
  }
}

// What stands at a FIFO's name when it is opened is what is written: a regular file swapped in
// since the name was looked at (a hard link to a file elsewhere, say) is reported, for the caller
// to replace, and never written into; a FIFO that nobody reads does not keep the open waiting.
TEST(OutputFileTest, AFileSwappedInForAFifoIsNeverWrittenInto) {
  TempDir dir;
  const std::string outside = dir.write("outside", "keep");
  const std::string name = dir.file("REPORT.TXT");
  ASSERT_EQ(::link(outside.c_str(), name.c_str()), 0);
  bool swapped = false;
  EXPECT_EQ(system::open_special_for_writing(name, swapped), -1);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(dir.read("outside"), "keep");

  const std::string fifo = dir.file("FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(system::open_special_for_writing(fifo, swapped), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_FALSE(swapped);
}

TEST(OutputFileTest, NewFileIsCreatedExclusivelyAndStaysWhereItIs) {
  TempDir dir;
  const std::string path = dir.file("REPORT.L00");
  auto file = OutputFile::create_new(path, FileMode::TEXT, 1);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file_exists(path)) << "created at its name";
  EXPECT_TRUE(file->modification_time().has_value());
  EXPECT_FALSE(OutputFile::create_new(path, FileMode::TEXT, 1).has_value());
  EXPECT_EQ(errno, EEXIST);
  file->discard();
  EXPECT_FALSE(entry_exists(path));
  // Not even a dangling link may stand there.
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), path.c_str()), 0);
  EXPECT_FALSE(OutputFile::create_new(path, FileMode::TEXT, 1).has_value());
  EXPECT_FALSE(file_exists(dir.file("nowhere")));
}

// Two runs that write the same name at once never share a file: each writes its own, and the one
// that closes last gives the name its complete content.
TEST(OutputFileTest, TwoWritersOfOneNameNeverMix) {
  TempDir dir;
  const std::string path = dir.file("REPORT.TXT");
  auto first = OutputFile::create(path, FileMode::BYTES, 1);
  auto second = OutputFile::create(path, FileMode::BYTES, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{}) << "new files are written without a name";
  ASSERT_TRUE(first->write("first run", 9) && second->write("second", 6));
  ASSERT_TRUE(second->close());
  ASSERT_TRUE(first->close());
  EXPECT_EQ(support::read_file(path), "first run");
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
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
    EXPECT_FALSE(file_exists(discarded));
    EXPECT_FALSE(c->ok());
    EXPECT_FALSE(c->write("x", 1));
    EXPECT_FALSE(file_exists(dropped)) << "not at its name while it is written";
    EXPECT_EQ(hidden_in(dir), std::vector<std::string>{}) << "new files are written without a name";
    a->discard();
    EXPECT_TRUE(file_exists(kept)) << "a complete file is not discarded";
  }
  EXPECT_TRUE(file_exists(kept));
  EXPECT_FALSE(file_exists(dropped));
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{});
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
        if (file_exists(path)) faults |= 16;  // an incomplete file never gets its name
      }
      if (!hidden_in(dir).empty()) faults |= 32;  // ... and destruction deletes it
      return faults;
    });
    EXPECT_EQ(status, 0);
  }
}

// A run killed while writing a new name leaves nothing behind.
TEST(OutputFileLeftovers, KilledWriterOfANewNameLeavesNothing) {
  TempDir dir;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    auto file = OutputFile::create(dir.file("REPORT.L01"), FileMode::BYTES, 8);
    _exit(file && file->write("partial", 7) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(support::names_in(dir.path()), std::vector<std::string>{});
}

// A run killed while writing leaves its hidden file; a later run removes it once the killed run
// is gone, and leaves alone those of runs still going and those of other names.
TEST(OutputFileLeftovers, OnlyThoseOfRunsThatAreGoneAreRemoved) {
  TempDir dir;
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  // Each child starts writing one file and ends without any cleanup (_exit runs no destructor),
  // as after kill -9; the third waits until the pipe closes, so that it is still going. The names
  // stand already, so that the files are written under hidden names: a new name is written
  // without one and leaves nothing at all.
  for (const char* name : {"REPORT.L01", "OTHER.L01", "REPORT.L02"}) dir.write(name, "older");
  auto leave = [&](const std::string& name) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      auto file = OutputFile::create(dir.file(name), FileMode::BYTES, 8);
      _exit(file && file->write("partial", 7) ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(leave("REPORT.L01"));
  ASSERT_TRUE(leave("OTHER.L01"));
  int status = 0;
  std::fflush(nullptr);
  const pid_t going = fork();
  if (going == 0) {
    close(hold[1]);
    auto file = OutputFile::create(dir.file("REPORT.L02"), FileMode::BYTES, 8);
    char byte;
    if (file && read(hold[0], &byte, 1) >= 0) _exit(0);
    _exit(1);
  }
  close(hold[0]);
  for (int i = 0; i < 5000 && hidden_in(dir).size() < 3; ++i) usleep(1000);
  ASSERT_EQ(hidden_in(dir).size(), 3u);
  dir.write(".REPORT.L03.notours.part", "");  // not a name this program gives
  remove_leftovers(dir.path(), "report.");
  const std::vector<std::string> left = hidden_in(dir);
  ASSERT_EQ(left.size(), 3u);
  EXPECT_TRUE(left[0].starts_with(".OTHER.L01.")) << left[0];
  EXPECT_TRUE(left[1].starts_with(".REPORT.L02.")) << left[1];
  EXPECT_EQ(left[2], ".REPORT.L03.notours.part");
  close(hold[1]);
  ASSERT_EQ(waitpid(going, &status, 0), going);
  remove_leftovers(dir.path(), "REPORT.");
  EXPECT_EQ(hidden_in(dir).size(), 2u) << "the run has ended";
}

// A run of another PID namespace gives its hidden files a pid that means nothing here, or that
// of a process gone here: a file that its run still holds stays all the same, and goes once that
// run has ended. Both the files that take a name and the hidden stamp file are held.
TEST(OutputFileLeftovers, HeldFilesStayWhateverTheirPidSays) {
  TempDir dir;
  dir.write("REPORT.TXT", "older");  // written under a hidden name
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(nullptr);
  const pid_t going = fork();
  if (going == 0) {
    close(hold[1]);
    auto file = OutputFile::create(dir.file("REPORT.TXT"), FileMode::BYTES, 8);
    auto stamp = OutputFile::create_hidden(dir.file("REPORT.L00"), FileMode::TEXT, 1);
    char byte;
    if (file && stamp && read(hold[0], &byte, 1) >= 0) _exit(0);
    _exit(1);
  }
  close(hold[0]);
  for (int i = 0; i < 5000 && hidden_in(dir).size() < 2; ++i) usleep(1000);
  ASSERT_EQ(hidden_in(dir).size(), 2u);
  std::fflush(nullptr);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  // The pid in each name becomes that of the process gone.
  for (const std::string& name : hidden_in(dir)) {
    const std::size_t dash = name.find('-');
    const std::size_t dot = name.rfind('.', dash);
    const std::string renamed = name.substr(0, dot + 1) + std::to_string(gone) + name.substr(dash);
    ASSERT_EQ(std::rename(dir.file(name).c_str(), dir.file(renamed).c_str()), 0);
  }
  remove_leftovers(dir.path(), "REPORT.");
  EXPECT_EQ(hidden_in(dir).size(), 2u) << "files that a run holds stay";
  close(hold[1]);
  ASSERT_EQ(waitpid(going, &status, 0), going);
  remove_leftovers(dir.path(), "REPORT.");
  EXPECT_EQ(hidden_in(dir), std::vector<std::string>{}) << "the run has ended";
  EXPECT_EQ(dir.read("REPORT.TXT"), "older");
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
