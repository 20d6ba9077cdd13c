// The table file of a decoding run: where it is looked for (the current directory in any case of
// its name, then KOE), short files, and the message for each failure on standard output.
#include "decoder/table_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "decoder/console_messages.h"
#include "platform/paths.h"
#include "repair/table_file.h"
#include "support/captured_console.h"
#include "support/table_bytes.h"
#include "support/temp_dir.h"

namespace korvex::decoder {
namespace {

namespace fs = std::filesystem;
using repair::TABLE_FILE_SIZE;
using repair::TableFault;
using support::TempDir;

const std::string NO_ATTEMPT = "No attempt can be made to correct bit errors.\n";

// A current directory of its own for each load, and a second directory for KOE.
class TableFileReaderTest : public ::testing::Test {
 protected:
  TempDir cwd_{TempDir::MAKE_CURRENT};
  TempDir koe_;
  support::CapturedConsole console_{platform::ConsoleOptions{}};
  repair::BitTable table_;

  static void put(const std::string& path, std::size_t size) {
    std::vector<std::uint8_t> bytes = support::table_file_bytes();
    bytes.resize(size, 0x55);
    support::write_file(path, bytes.data(), bytes.size());
  }
  bool load(const std::optional<std::string>& directory) {
    platform::DirectoryIndex names("", {repair::TABLE_FILE_NAME});
    ConsoleMessages messages(console_.console());
    TableFileReader reader(names, directory, messages);
    return repair::load_table_file(table_, reader);
  }
  void expect_loaded() {
    EXPECT_TRUE(table_.loaded());
    EXPECT_TRUE(std::equal(table_.syndromes(), table_.syndromes() + TABLE_FILE_SIZE,
                           support::table_file_bytes().begin()));
    EXPECT_EQ(console_.out(), "");
  }
};

TEST_F(TableFileReaderTest, FoundInTheCurrentDirectoryInAnyCase) {
  for (const char* name : {"korvex.ovl", "KORVEX.OVL", "Korvex.Ovl"}) {
    SCOPED_TRACE(name);
    TempDir dir(TempDir::MAKE_CURRENT);
    put(dir.file(name), TABLE_FILE_SIZE);
    table_ = repair::BitTable{};
    ASSERT_TRUE(load(std::nullopt));
    expect_loaded();
  }
}

TEST_F(TableFileReaderTest, FoundInKoeWithOrWithoutTrailingSlash) {
  put(koe_.file("KORVEX.OVL"), TABLE_FILE_SIZE);
  for (const std::string& value : {koe_.path(), koe_.path() + "/"}) {
    SCOPED_TRACE(value);
    table_ = repair::BitTable{};
    ASSERT_TRUE(load(value));
    expect_loaded();
  }
}

TEST_F(TableFileReaderTest, CurrentDirectoryComesBeforeKoe) {
  put(cwd_.file("korvex.ovl"), TABLE_FILE_SIZE);
  put(koe_.file("korvex.ovl"), TABLE_FILE_SIZE - 1);  // would fail
  ASSERT_TRUE(load(koe_.path()));
  expect_loaded();
}

TEST_F(TableFileReaderTest, LongerFileIsAccepted) {
  put(cwd_.file("korvex.ovl"), TABLE_FILE_SIZE + 1000);
  ASSERT_TRUE(load(std::nullopt));
  expect_loaded();
}

// A directory of the name is no table file.
TEST_F(TableFileReaderTest, DirectoryOfTheNameIsPassedOver) {
  fs::create_directory(cwd_.file("korvex.ovl"));
  put(koe_.file("KORVEX.OVL"), TABLE_FILE_SIZE);
  ASSERT_TRUE(load(koe_.path()));
  expect_loaded();
}

TEST_F(TableFileReaderTest, NeitherHereNorKoeSet) {
  EXPECT_FALSE(load(std::nullopt));
  EXPECT_TRUE(table_.bit_correction_off);
  EXPECT_EQ(
      console_.out(),
      "Environment variable 'KOE' not found, file 'KORVEX.OVL' cannot be located.\n" + NO_ATTEMPT);
}

TEST_F(TableFileReaderTest, NotInTheKoeDirectory) {
  for (const std::string& value : {koe_.path(), koe_.file("missing")}) {
    SCOPED_TRACE(value);
    support::CapturedConsole console(platform::ConsoleOptions{});
    table_ = repair::BitTable{};
    platform::DirectoryIndex names("", {});
    ConsoleMessages messages(console.console());
    TableFileReader reader(names, value, messages);
    EXPECT_FALSE(repair::load_table_file(table_, reader));
    EXPECT_EQ(console.out(), "\nFile 'KORVEX.OVL' not found\n" + NO_ATTEMPT);
  }
}

TEST_F(TableFileReaderTest, ShortFileGivesTheReadError) {
  for (std::size_t size : {TABLE_FILE_SIZE - 1, repair::SYNDROME_LIST_SIZE - 1, std::size_t{0}}) {
    SCOPED_TRACE(size);
    support::CapturedConsole console(platform::ConsoleOptions{});
    put(cwd_.file("korvex.ovl"), size);
    table_ = repair::BitTable{};
    platform::DirectoryIndex names("", {});
    ConsoleMessages messages(console.console());
    TableFileReader reader(names, std::nullopt, messages);
    EXPECT_FALSE(repair::load_table_file(table_, reader));
    EXPECT_FALSE(table_.loaded());
    EXPECT_EQ(console.out(), "\nError while reading in 'KORVEX.OVL'\n" + NO_ATTEMPT);
  }
}

// The message of every failure, as the run prints it on standard output.
TEST(TableFileMessages, EachFailureHasItsText) {
  const struct {
    TableFault fault;
    std::string text;
  } cases[] = {
      {TableFault::NO_MEMORY, "\nNot enough memory available for Bit Error Correction\n"},
      {TableFault::NOT_LOCATED,
       "Environment variable 'KOE' not found, file 'KORVEX.OVL' cannot be located.\n" + NO_ATTEMPT},
      {TableFault::NOT_FOUND, "\nFile 'KORVEX.OVL' not found\n" + NO_ATTEMPT},
      {TableFault::READ_ERROR, "\nError while reading in 'KORVEX.OVL'\n" + NO_ATTEMPT},
      {TableFault::NOT_INTACT, "'KORVEX.OVL' failed integrity test.\n" + NO_ATTEMPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    support::CapturedConsole console(platform::ConsoleOptions{});
    ConsoleMessages messages(console.console());
    messages.table_file_unusable(c.fault);
    // Said at once: it must not wait behind the panel's output.
    EXPECT_EQ(console.out_passed_on(), c.text);
    EXPECT_EQ(console.err(), "");
  }
}

}  // namespace
}  // namespace korvex::decoder
