// The file layer on Windows: exclusive creation, replacing on success only, reparse points at the
// name never followed, read-only and locked files, dates set on the handle, lookups that ignore
// case and answer with the stored name, names outside ASCII (UTF-8 inside, UTF-16 on the disk),
// long paths, devices, and the leftovers of runs that are gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

using support::TempDir;

// An ASCII path (the temporary directory's) as UTF-16, with "\" between its names.
std::wstring ascii_wide(const std::string& path) {
  std::wstring wide;
  for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return wide;
}

// The hidden entries of `dir`: files being written, or left behind.
std::vector<std::string> hidden_in(const std::string& dir) {
  std::vector<std::string> hidden;
  for (const std::string& name : support::names_in(dir)) {
    if (name.front() == '.') hidden.push_back(name);
  }
  return hidden;
}

// Writes `bytes` to `path` through an OutputFile and closes it; whether all of it succeeded.
bool write_output(const std::string& path, const std::string& bytes) {
  auto file = OutputFile::create(path, FileMode::BYTES, 8192);
  // The chain stops at the first failure. A file that could not be written completely is then
  // destroyed without a close, which leaves whatever stood at `path` as it was.
  return file && file->write(bytes.data(), bytes.size()) && file->close();
}

// A file time of Windows in seconds since 1970.
std::time_t seconds_of(const FILETIME& time) {
  // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
  // undefined.
  const std::int64_t ticks =
      (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Ticks are 100 ns long and count from 1601; the constant is the distance to 1970. For example,
  // 126444736000000000 ticks leave 10000000000000000, which is 1000000000 seconds. A part of a
  // second is dropped.
  return static_cast<std::time_t>((ticks - 116444736000000000) / 10000000);
}

// The modification time of the file at `path` as Windows keeps it.
std::optional<std::time_t> last_write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return seconds_of(data.ftLastWriteTime);
}

// `create_new` takes the name itself at once, where `create` works under a hidden name until the
// close. An open file and a directory at the name are both refused.
TEST(WindowsFiles, ExclusiveCreationRefusesWhateverStandsAtTheName) {
  TempDir dir;
  const std::string path = dir.file("REPORT.L00");
  auto file = OutputFile::create_new(path, FileMode::TEXT, 1);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file_exists(path)) << "created at its name";
  // Cleared first, so that the EEXIST checked below can only come from the second creation. The
  // first file is still open at that point.
  errno = 0;
  EXPECT_FALSE(OutputFile::create_new(path, FileMode::TEXT, 1).has_value());
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(file->write("line\n", 5) && file->close());
  // TEXT mode writes "\n" as "\r\n": five bytes went in, six are on the disk.
  EXPECT_EQ(support::read_file(path), "line\r\n");
  const std::string directory = dir.subdirectory("REPORT.L01");
  EXPECT_FALSE(OutputFile::create_new(directory, FileMode::TEXT, 1).has_value());
  auto dropped = OutputFile::create_new(dir.file("REPORT.L02"), FileMode::TEXT, 1);
  ASSERT_TRUE(dropped.has_value());
  // This file already stands at its own name, so discarding has to delete that entry and not just
  // a hidden one.
  dropped->discard();
  EXPECT_FALSE(entry_exists(dir.file("REPORT.L02")));
}

TEST(WindowsFiles, ReplacesTheOldFileOnlyWhenClosed) {
  TempDir dir;
  const std::string path = dir.write("REPORT.TXT", "previous content that is longer");
  {
    auto file = OutputFile::create(path, FileMode::BYTES, 1);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("new", 3));
    EXPECT_EQ(support::read_file(path), "previous content that is longer") << "until it is closed";
    ASSERT_EQ(hidden_in(dir.path()).size(), 1u) << "written under a hidden name";
    ASSERT_TRUE(file->close());
  }
  EXPECT_EQ(support::read_file(path), "new");
  EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{});
  {
    auto failed = OutputFile::create(path, FileMode::BYTES, 1);
    ASSERT_TRUE(failed.has_value());
    ASSERT_TRUE(failed->write("never complete", 14));
  }  // destroyed without close: a run that failed
  EXPECT_EQ(support::read_file(path), "new");
  EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{});
  // A new name takes a hidden name too, and its own once closed.
  const std::string fresh = dir.file("FRESH.TXT");
  auto file = OutputFile::create(fresh, FileMode::TEXT, 8192);
  ASSERT_TRUE(file.has_value());
  // Until the close the name has no entry at all, so nobody can mistake a half-written file for a
  // finished one.
  EXPECT_FALSE(entry_exists(fresh));
  ASSERT_TRUE(file->write("a\nb\n", 4) && file->close());
  EXPECT_EQ(support::read_file(fresh), "a\r\nb\r\n");
  EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{});
}

// A read-only file and a file that another program holds open without sharing cannot be
// replaced: the close says so (EACCES) and both stay as they were.
TEST(WindowsFiles, ReadOnlyOrLockedFileIsNotReplacedAndSaysWhy) {
  TempDir dir;
  const std::string read_only = dir.write("READONLY.TXT", "kept");
  ASSERT_TRUE(SetFileAttributesW(ascii_wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string locked = dir.write("LOCKED.TXT", "kept");
  // Share mode 0 refuses every other open for reading, writing or deleting while `holder` lives.
  // It therefore stays open through the loop and the `LineReader` check, and is closed before the
  // content is read back.
  const HANDLE holder = CreateFileW(ascii_wide(locked).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  for (const std::string& path : {read_only, locked}) {
    SCOPED_TRACE(path);
    auto file = OutputFile::create(path, FileMode::BYTES, 8192);
    // Creating and writing succeed even for these two, because the bytes go to a hidden file
    // beside the target. The refusal shows only when the close tries to put that file in the
    // target's place.
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->write("new", 3));
    errno = 0;
    EXPECT_FALSE(file->close());
    EXPECT_EQ(errno, EACCES);
    // After the failed close the new bytes are given up; no hidden file may stay behind for either
    // path.
    file->discard();
    EXPECT_EQ(hidden_in(dir.path()), std::vector<std::string>{});
  }
  errno = 0;
  EXPECT_FALSE(LineReader::open(locked, 4096).has_value()) << "no sharing, no reading";
  EXPECT_EQ(errno, EACCES);
  CloseHandle(holder);
  EXPECT_EQ(support::read_file(locked), "kept");
  EXPECT_EQ(support::read_file(read_only), "kept");
  // Windows refuses to delete a read-only file, so the attribute is taken off again before the
  // temporary directory is cleared.
  SetFileAttributesW(ascii_wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFiles, SymbolicLinkAtTheNameIsReplacedNotFollowed) {
  TempDir dir;
  const std::string target = dir.write("target.dat", "must stay");
  const std::string link = dir.file("REPORT.TXT");
  // Making a link takes a privilege, or developer mode together with this flag; where neither is
  // given the test is skipped.
  if (!CreateSymbolicLinkW(ascii_wide(link).c_str(), ascii_wide(target).c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  }
  // `GetFileAttributesW` answers for the link itself and not for its target, so this bit tells
  // whether a link stands at the name, here and after the write.
  ASSERT_TRUE(GetFileAttributesW(ascii_wide(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(write_output(link, "restored"));
  const DWORD attributes = GetFileAttributesW(ascii_wide(link).c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link is replaced by the file";
  EXPECT_EQ(support::read_file(link), "restored");
  EXPECT_EQ(support::read_file(target), "must stay");
  // A link that leads nowhere stands at its name: exclusive creation refuses it.
  const std::string dangling = dir.file("REPORT.L00");
  ASSERT_TRUE(CreateSymbolicLinkW(ascii_wide(dangling).c_str(),
                                  ascii_wide(dir.file("nowhere")).c_str(),
                                  SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
  // The listing decides whether the link was made, since `entry_exists` is itself under test
  // below.
  const std::vector<std::string> names = support::names_in(dir.path());
  if (std::find(names.begin(), names.end(), "REPORT.L00") == names.end()) {
    GTEST_SKIP() << "the system made no link that leads nowhere (wine does not)";
  }
  EXPECT_TRUE(entry_exists(dangling));
  EXPECT_FALSE(file_exists(dangling));
  EXPECT_FALSE(OutputFile::create_new(dangling, FileMode::TEXT, 1).has_value());
  // Had the creation gone through the link, an empty file would now stand at the link's target.
  EXPECT_FALSE(file_exists(dir.file("nowhere")));
}

TEST(WindowsFiles, DatesAreSetOnTheHandleAndReadInLocalTime) {
  TempDir dir;
  const std::string path = dir.file("REPORT.TXT");
  constexpr std::time_t WRITTEN = 1'000'000'000;  // 2001-09-09 01:46:40 UTC
  auto file = OutputFile::create(path, FileMode::BYTES, 8192);
  ASSERT_TRUE(file.has_value());
  // Set before the write on purpose: the date has to survive the write and the close, which would
  // otherwise leave the present time on the file.
  file->set_modification_time(WRITTEN);
  ASSERT_TRUE(file->write("dated", 5) && file->close());
  EXPECT_EQ(last_write_time(ascii_wide(path)), WRITTEN);
  // The stamp holds the local date and time: of the zone TZ names in the C runtime's form
  // ("UTC0", "CET-1CEST"), else of the system's time zone by the rules of that year.
  const char* tz = std::getenv("TZ");
  // A value with "/", such as "Europe/Berlin", is not in the form the C runtime reads, so the
  // expected time then comes from the system's zone in the other branch.
  const bool runtime_zone = tz != nullptr && tz[0] != '\0' && std::strchr(tz, '/') == nullptr;
  SYSTEMTIME local;
  if (runtime_zone) {
    std::tm fields{};
    // The Windows `localtime_s` takes the result first and the time second, the reverse of the C11
    // order, and returns 0 on success.
    ASSERT_EQ(localtime_s(&fields, &WRITTEN), 0);
    local.wYear = static_cast<WORD>(fields.tm_year + 1900);
    local.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    local.wDay = static_cast<WORD>(fields.tm_mday);
    local.wHour = static_cast<WORD>(fields.tm_hour);
    local.wMinute = static_cast<WORD>(fields.tm_min);
    local.wSecond = static_cast<WORD>(fields.tm_sec);
  } else {
    SYSTEMTIME utc;
    FILETIME written;
    // The reverse of `seconds_of`: seconds to ticks since 1601, then split into the low and high
    // 32 bits.
    const std::int64_t ticks = std::int64_t{WRITTEN} * 10000000 + 116444736000000000;
    written.dwLowDateTime = static_cast<DWORD>(ticks);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    ASSERT_TRUE(FileTimeToSystemTime(&written, &utc));
    DYNAMIC_TIME_ZONE_INFORMATION dynamic;
    TIME_ZONE_INFORMATION zone;
    ASSERT_NE(GetDynamicTimeZoneInformation(&dynamic), TIME_ZONE_ID_INVALID);
    // The rules are asked for the year of the date, 2001, because the present year's summer-time
    // rules may differ.
    ASSERT_TRUE(GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone));
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
  }
  // Year from 1980, month and day fill the upper 16 bits; hour, minute and half the seconds the
  // lower 16. With TZ at "UTC0", 2001-09-09 01:46:40 gives 21, 9, 9 and 1, 46, 20, which pack to
  // 0x2B290DD4.
  const std::uint32_t expected = static_cast<std::uint32_t>(
      ((local.wYear - 1980) << 25) | (local.wMonth << 21) | (local.wDay << 16) |
      (local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
  EXPECT_EQ(file_dos_stamp(path), expected);
  // By the packing above these are 1980-01-01 00:00:00, the earliest valid date, 1994-06-01
  // 09:16:16 and 2020-05-11 05:32:58.
  for (const std::uint32_t stamp : {0x00210000u, 0x1CC14A08u, 0x50AB2C1Du}) {
    SCOPED_TRACE(stamp);
    ASSERT_TRUE(set_file_dos_stamp(path, stamp));
    EXPECT_EQ(file_dos_stamp(path), stamp);
    // Asking Windows directly catches an error that setting and reading would share and so hide
    // from the check before.
    EXPECT_EQ(last_write_time(ascii_wide(path)), time_from_dos_stamp(stamp));
  }
  EXPECT_FALSE(set_file_dos_stamp(dir.file("missing"), 0x00210000u));
  EXPECT_FALSE(file_dos_stamp(dir.file("missing")).has_value());
}

TEST(WindowsFiles, LookupsIgnoreCaseAndAnswerWithTheStoredName) {
  TempDir dir;
  const std::string d = dir.path();
  dir.write("Report.L01", "");
  dir.subdirectory("Korvex.Ovl");
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L01"), d + "/Report.L01");
  EXPECT_EQ(find_regular_ignoring_case(d, "report.l01"), d + "/Report.L01");
  EXPECT_EQ(find_ignoring_case(d, "KORVEX.OVL"), d + "/Korvex.Ovl");
  EXPECT_EQ(find_regular_ignoring_case(d, "KORVEX.OVL"), std::nullopt) << "a directory";
  EXPECT_EQ(find_ignoring_case(d, "REPORT.L02"), std::nullopt);
  // The index is built with "REPORT." and asked for "report.", while the disk holds "Report.":
  // neither spelling has to match. `find` answers with a path, `names_beginning` with bare names.
  DirectoryIndex index(d, {"REPORT."});
  EXPECT_EQ(index.find("REPORT.L01"), d + "/Report.L01");
  EXPECT_EQ(index.names_beginning("report."), std::vector<std::string>{"Report.L01"});
  EXPECT_EQ(regular_file_names(d), std::vector<std::string>{"Report.L01"});
  EXPECT_TRUE(is_regular_file(d + "/REPORT.L01"));
}

TEST(WindowsFiles, NamesOutsideAsciiAreUtf8InsideAndUtf16OnTheDisk) {
  const struct {
    const char* utf8;
    const wchar_t* utf16;
  } names[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e.txt",
       L"Gr\u00FC\u00DFe.txt"},
      {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.L01", L"\u041E\u0442\u0447\u0451\u0442.L01"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.dat", L"\u65E5\u672C.dat"},
      {"smile \xF0\x9F\x98\x80.txt", L"smile \U0001F600.txt"},  // beyond U+FFFF: two units
  };
  TempDir dir;
  std::vector<std::string> expected;
  for (const auto& name : names) {
    SCOPED_TRACE(name.utf8);
    const std::string path = dir.file(name.utf8);
    ASSERT_TRUE(write_output(path, "bytes\n"));
    // The UTF-16 name is written out by hand and handed straight to Windows, so a wrong conversion
    // in the file layer cannot confirm itself.
    const std::wstring wide = ascii_wide(dir.path()) + L"\\" + name.utf16;
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << "its UTF-16 name";
    EXPECT_TRUE(is_regular_file(path));
    EXPECT_EQ(file_size(path), 6);
    auto reader = LineReader::open(path, 64);
    ASSERT_TRUE(reader.has_value());
    std::uint8_t line[16];
    // The count includes the line end, which BYTES mode wrote as the single byte "\n".
    EXPECT_EQ(reader->read_line(line, sizeof line), 6);
    expected.push_back(name.utf8);
  }
  // The listing is compared in byte order, which for UTF-8 is also the order of the code points:
  // "G", "s", then the Cyrillic and the Japanese name.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(regular_file_names(dir.path()), expected) << "listed back in UTF-8";
  for (const auto& name : names) EXPECT_TRUE(remove_file(dir.file(name.utf8)));
  EXPECT_EQ(regular_file_names(dir.path()), std::vector<std::string>{});
}

// Paths beyond MAX_PATH (260 UTF-16 units) go through the \\?\ form.
TEST(WindowsFiles, LongPathsWork) {
  TempDir dir;
  std::string deep = dir.path();
  // The prefix makes Windows take the path literally, so it must be absolute and use "\" only. The
  // test builds this form itself to make and check entries without the layer's own conversion.
  std::wstring wide = L"\\\\?\\" + ascii_wide(dir.path());
  for (int level = 0; level < 6; ++level) {
    // Each name has 25 + 30 = 55 characters, 56 with its separator, so six levels add 336 and pass
    // MAX_PATH however short the temporary directory's path is.
    const std::string name = "directory-of-a-long-path-" + std::string(30, 'a' + level);
    deep += "/" + name;
    wide += L"\\" + ascii_wide(name);
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(deep.size(), 300u);
  const std::string path = deep + "/Report.L01";
  ASSERT_TRUE(write_output(path, "a line\n"));
  EXPECT_NE(GetFileAttributesW((wide + L"\\Report.L01").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(file_size(path), 7);
  EXPECT_EQ(find_ignoring_case(deep, "REPORT.L01"), path);
  EXPECT_EQ(regular_file_names(deep), std::vector<std::string>{"Report.L01"});
  ASSERT_TRUE(set_file_dos_stamp(path, 0x50AB2C1Du));
  EXPECT_EQ(file_dos_stamp(path), 0x50AB2C1Du);
  auto reader = LineReader::open(path, 64);
  ASSERT_TRUE(reader.has_value());
  std::uint8_t line[16];
  EXPECT_EQ(reader->read_line(line, sizeof line), 7);
  // The reader lets go of the file first, since an open handle can keep Windows from replacing it.
  reader.reset();
  ASSERT_TRUE(write_output(path, "replaced\n")) << "replacing works there too";
  EXPECT_EQ(file_size(path), 9);
  EXPECT_TRUE(remove_file(path));
  EXPECT_FALSE(file_exists(path));
}

TEST(WindowsFiles, DevicesAreWrittenButNeverReadOrDeleted) {
  EXPECT_TRUE(is_special_file("NUL"));
  EXPECT_TRUE(write_output("NUL", "into nothing"));
  errno = 0;
  EXPECT_FALSE(LineReader::open("NUL", 64).has_value());
  EXPECT_EQ(errno, EINVAL);
  TempDir dir;
  errno = 0;
  // A directory gets a code of its own, EISDIR, so a caller can tell it from a device (EINVAL) and
  // from a locked file (EACCES).
  EXPECT_FALSE(LineReader::open(dir.path(), 64).has_value());
  EXPECT_EQ(errno, EISDIR);
}

// A hidden name reads ".NAME.<pid>-<host>-<random>.part": the leftovers of processes that are
// gone are deleted, those of this one stay.
TEST(WindowsFiles, LeftoversOfRunsThatAreGoneAreRemoved) {
  TempDir dir;
  const std::string path = dir.write("REPORT.L01", "old");
  // Left open so that its hidden name shows the tag that this process and this machine give their
  // files.
  auto writing = OutputFile::create(path, FileMode::BYTES, 8192);
  ASSERT_TRUE(writing.has_value());
  const std::vector<std::string> ours = hidden_in(dir.path());
  ASSERT_EQ(ours.size(), 1u);
  const std::string& tag = ours[0];
  // The host lies between the first and the last "-", so one with a "-" inside stays whole:
  // "1234-my-pc-5f3a" gives "my-pc". This relies on the file's own name holding no "-".
  const std::size_t first = tag.find('-');
  const std::size_t last = tag.rfind('-');
  ASSERT_NE(first, last);
  const std::string host = tag.substr(first + 1, last - first - 1);
  // A process id far beyond those in use.
  const std::string gone = ".REPORT.L02.4294967-" + host + "-0badf00d.part";
  // The same process id as in `gone`, so only the host differs. Whether a process runs on another
  // machine cannot be told from here, so its file has to stay.
  const std::string other_host = ".REPORT.L03.4294967-elsewhere-0badf00d.part";
  dir.write(gone, "left behind");
  dir.write(other_host, "not ours to judge");
  remove_leftovers(dir.path(), "REPORT.");
  EXPECT_FALSE(dir.exists(gone));
  EXPECT_TRUE(dir.exists(other_host));
  EXPECT_TRUE(dir.exists(ours[0])) << "the file this run is writing";
  // The close still succeeds only if the cleanup left this run's hidden file alone.
  ASSERT_TRUE(writing->close());
}

}  // namespace
}  // namespace korvex::platform
