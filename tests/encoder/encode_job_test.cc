// The encode job run in-process in a fresh directory: parts, headers, trailers and progress for
// the sizes at the part and line boundaries, prompts, refusals and failed writes.
#include "encoder/encode_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "encoder/encode_harness.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/sample_header.h"
#include "support/temp_dir.h"

namespace korvex::encoder {
namespace {

using support::read_part;
using support::ReadLine;
using support::ReadPart;

class EncodeJobTest : public ::testing::Test {
 protected:
  int encode(const std::string& path, int lines_per_part = 200, const std::string& keys = "") {
    EncodeOutcome outcome = encode_data(path, lines_per_part, 0, keys);
    out_ = std::move(outcome.out);
    err_ = std::move(outcome.err);
    return outcome.code;
  }

  ReadPart part(const std::string& name) { return read_part(dir_.read(name)); }

  // Checks every part DATA.L01 ... of a run over `bytes` and returns the bytes they carry.
  std::string check_parts(const std::string& bytes, int lines_per_part, int parts) {
    std::string carried;
    parts::PartHeader expected;
    expected.file_name = "DATA.BIN";
    expected.file_size = static_cast<std::int32_t>(bytes.size());
    expected.part_count = static_cast<std::uint16_t>(parts);
    expected.lines_per_part = static_cast<std::uint16_t>(lines_per_part);
    expected.tag = "ORG";
    for (int k = 1; k <= parts; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "DATA.L%02X", k);
      SCOPED_TRACE(name);
      const ReadPart p = part(name);
      EXPECT_TRUE(p.well_formed) << p.fault;
      if (k == 1) {
        // The data file's date and the start of the run, the same in every part.
        expected.file_stamp = p.header.file_stamp;
        expected.creation_stamp = p.header.creation_stamp;
      }
      expected.part_number = static_cast<std::uint16_t>(k);
      expected.first_line = (k - 1) * lines_per_part;
      EXPECT_EQ(p.header, expected);
      for (std::size_t i = 0; i < p.lines.size(); ++i) {
        EXPECT_EQ(p.lines[i].sequence, i);
        carried += p.lines[i].payload;
      }
      EXPECT_EQ(p.trailer.sequence, p.lines.size());
      EXPECT_EQ(p.trailer.payload.substr(0, 23), std::string(" KORVEX -- ") + name + "    ");
    }
    return carried;
  }

  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  std::string out_, err_;
};

TEST_F(EncodeJobTest, SizesAtLineAndPartBoundaries) {
  constexpr std::size_t LINE = codec::PAYLOAD_BYTES;  // bytes of a data line
  const struct {
    std::size_t size;
    int parts;
    std::size_t lines_in_last;
  } cases[] = {{0, 1, 0},
               {1, 1, 1},
               {LINE, 1, 1},
               {LINE + 1, 1, 2},
               {200 * LINE, 1, 200},
               {200 * LINE + 1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    support::TempDir run(support::TempDir::MAKE_CURRENT);
    const std::string bytes = support::sample_bytes(c.size, 1);
    run.write("data.bin", bytes);
    ASSERT_EQ(encode("data.bin"), 0) << err_;
    std::vector<std::string> expected;
    if (c.parts >= 1) expected.push_back("DATA.L01");
    if (c.parts >= 2) expected.push_back("DATA.L02");
    expected.push_back("data.bin");
    EXPECT_EQ(run.names(), expected);  // no DATA.L00 is left
    const std::string carried = [&] {
      std::string all;
      for (int k = 1; k <= c.parts; ++k) {
        const ReadPart p = read_part(run.read(k == 1 ? "DATA.L01" : "DATA.L02"));
        EXPECT_TRUE(p.well_formed);
        EXPECT_EQ(p.header.part_count, c.parts);
        EXPECT_EQ(p.header.first_line, (k - 1) * 200);
        if (k == c.parts) {
          EXPECT_EQ(p.lines.size(), c.lines_in_last);
          EXPECT_EQ(p.trailer.sequence, c.lines_in_last);
        }
        for (const ReadLine& line : p.lines) all += line.payload;
      }
      return all;
    }();
    // The file's bytes, then zero filler up to the end of the last block.
    EXPECT_EQ(carried.substr(0, c.size), bytes);
    EXPECT_EQ(carried.size() % codec::PAYLOAD_BYTES, 0u);
    EXPECT_EQ(carried.substr(c.size), std::string(carried.size() - c.size, '\0'));
    EXPECT_EQ(err_, "");
  }
}

// The one part file of `bytes` (at most one part's worth) as it must be on disk, line by line
// from `header`: the header, a data line for each block (zero filler after the file's end), the
// trailer with the number of data lines and the end lines, each line ending in CR LF.
std::string one_part_file(const std::string& bytes, const parts::PartHeader& header) {
  std::string file;
  std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
  auto add = [&file, &line] {
    file.append(reinterpret_cast<const char*>(line), codec::NEWLINE_COLUMN);
    file += "\r\n";
  };
  parts::build_header_line(header, line);
  add();
  std::uint16_t lines = 0;
  for (std::size_t at = 0; at < bytes.size(); at += codec::PAYLOAD_BYTES, ++lines) {
    const std::string block = bytes.substr(at, codec::PAYLOAD_BYTES);
    std::memset(line + codec::PAYLOAD_COLUMN, 0, codec::PAYLOAD_BYTES);
    std::memcpy(line + codec::PAYLOAD_COLUMN, block.data(), block.size());
    codec::encode_line(codec::LineMode::DATA, line, lines);
    codec::append_check_chars(line);
    add();
  }
  parts::build_trailer_line("DATA.L01", header.creation_stamp, lines, line);
  add();
  return file + "-e:\r\n/EX\r\n***END\r\n";
}

// An empty file travels as one part of its header and trailer; files of one line are as before.
TEST_F(EncodeJobTest, SmallFileIsOnePartOfHeaderDataLinesAndTrailer) {
  for (const std::size_t size : {0, 1, 72}) {
    SCOPED_TRACE(size);
    support::TempDir run(support::TempDir::MAKE_CURRENT);
    const std::string bytes = support::sample_bytes(size, 1);
    run.write("data.bin", bytes);
    ASSERT_EQ(encode("data.bin"), 0) << err_;
    EXPECT_EQ(run.names(), (std::vector<std::string>{"DATA.L01", "data.bin"}));
    const std::string written = run.read("DATA.L01");
    parts::PartHeader header;
    header.file_name = "DATA.BIN";
    header.file_stamp = platform::file_dos_stamp("data.bin").value_or(0);
    header.file_size = static_cast<std::int32_t>(size);
    header.part_number = 1;
    header.part_count = 1;
    header.lines_per_part = 200;
    header.first_line = 0;
    header.creation_stamp = read_part(written).header.creation_stamp;  // the run's own moment
    header.tag = "ORG";
    EXPECT_EQ(written, one_part_file(bytes, header));
    EXPECT_EQ(out_, std::string("\nwriting  'DATA.L01'  ") + (size == 0 ? "" : ".") +
                        "\n   File  'DATA.BIN'  encoded.\n   Send 1 part DATA.L01, " +
                        (size == 0 ? "180" : "261") + " bytes.\n");
    EXPECT_EQ(written.size(), size == 0 ? 180u : 261u);
  }
}

TEST_F(EncodeJobTest, EveryHeaderOfARunAgreesAndProgressShowsDots) {
  const std::string bytes = support::sample_bytes(450 * codec::PAYLOAD_BYTES - 5, 1);
  dir_.write("in.bin", bytes);
  ASSERT_EQ(encode("in.bin"), 0);
  EXPECT_EQ(check_parts(bytes, 200, 3).substr(0, bytes.size()), bytes);
  const std::string dots13(13, '.');
  EXPECT_EQ(out_, "\nwriting  'DATA.L01'  " + dots13 + "\nwriting  'DATA.L02'  " + dots13 +
                      "\nwriting  'DATA.L03'  ....\n   File  'DATA.BIN'  encoded.\n"
                      "   Send 3 parts DATA.L01 to DATA.L03, 16,380 bytes each at most.\n");
}

TEST_F(EncodeJobTest, ReadsFromThePathAndWritesHere) {
  std::filesystem::create_directory("sub");
  const std::string bytes = support::sample_bytes(1000, 1);
  dir_.write("sub/data.bin", bytes);
  ASSERT_EQ(encode("sub/data.bin", 10), 0);
  EXPECT_TRUE(dir_.exists("DATA.L01"));
  EXPECT_FALSE(dir_.exists("sub/DATA.L01"));
  EXPECT_EQ(check_parts(bytes, 10, 2).substr(0, bytes.size()), bytes);
}

TEST_F(EncodeJobTest, SecondRunAsksAndWritesTheSameDataLines) {
  dir_.write("data.bin", support::sample_bytes(300, 1));
  ASSERT_EQ(encode("data.bin"), 0);
  const ReadPart first = part("DATA.L01");

  ASSERT_EQ(encode("data.bin", 200, "n"), static_cast<int>(parts::ExitCode::DECLINED));
  EXPECT_EQ(err_,
            "\n   File 'DATA.L01' already exists, overwrite ? [y/n] \a  no\n"
            "\nRename file or move it to another directory, then restart KORVEX\n");
  EXPECT_EQ(part("DATA.L01").header_line.raw, first.header_line.raw);  // untouched

  ASSERT_EQ(encode("data.bin", 200, "Y"), 0);
  EXPECT_EQ(err_, "\n   File 'DATA.L01' already exists, overwrite ? [y/n] \a  yes\n");
  const ReadPart second = part("DATA.L01");
  ASSERT_EQ(second.lines.size(), first.lines.size());
  for (std::size_t i = 0; i < first.lines.size(); ++i) {
    EXPECT_EQ(second.lines[i].raw, first.lines[i].raw);
  }
  // Headers differ at most in the creation stamp (text columns 60-67).
  EXPECT_EQ(parts::header_text(first.header).substr(0, 60),
            parts::header_text(second.header).substr(0, 60));
  EXPECT_EQ(first.header.tag, second.header.tag);
}

TEST_F(EncodeJobTest, EndOfInputAtThePromptDeclines) {
  dir_.write("data.bin", "x");
  dir_.write("DATA.L00", "a merge file");
  EXPECT_EQ(encode("data.bin"), static_cast<int>(parts::ExitCode::DECLINED));
  EXPECT_EQ(dir_.read("DATA.L00"), "a merge file");
  EXPECT_FALSE(dir_.exists("DATA.L01"));
}

TEST_F(EncodeJobTest, RefusesWhatCannotBeEncodedBeforeWritingAnything) {
  // More than 255 parts.
  dir_.write("data.bin", "");
  std::filesystem::resize_file(dir_.file("data.bin"),
                               parts::MAX_PARTS * 10 * codec::PAYLOAD_BYTES + 1);
  EXPECT_EQ(encode("data.bin", 10), static_cast<int>(parts::ExitCode::TOO_MANY_PARTS));
  EXPECT_EQ(err_,
            "nnn = 10  too small \a \nChoose -s 11 or more: a file travels in 255 parts at "
            "most.\n");
  // Too large for the size field, even where the parts would do, and said so first where they
  // would not.
  std::filesystem::resize_file(dir_.file("data.bin"), 10'000'000);
  for (const int lines : {parts::MAX_LINES_PER_PART, 10}) {
    EXPECT_EQ(encode("data.bin", lines), static_cast<int>(parts::ExitCode::REFUSED));
    EXPECT_TRUE(err_.starts_with("File  'data.bin'  has 10,000,000 bytes")) << err_;
  }
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"data.bin"});
}

TEST_F(EncodeJobTest, RefusesADataFileThatTheRunWouldOverwrite) {
  // DATA.L02 is the second part of its own two-part sequence; DATA.L00 the temporary file.
  dir_.write("DATA.L02", support::sample_bytes(14401, 1));
  EXPECT_EQ(encode("DATA.L02"), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_NE(err_.find("'DATA.L02'"), std::string::npos);
  dir_.write("DATA.L00", "x");
  EXPECT_EQ(encode("DATA.L00"), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"DATA.L00", "DATA.L02"}));
  EXPECT_EQ(out_, "");

  // A one-part run writes only DATA.L01: DATA.L02 is read like any file.
  dir_.write("DATA.L02", support::sample_bytes(100, 1));
  ASSERT_EQ(encode("DATA.L02", 200, "y"), 0);
  EXPECT_EQ(dir_.read("DATA.L02"), support::sample_bytes(100, 1));
  EXPECT_TRUE(part("DATA.L01").well_formed);
}

TEST_F(EncodeJobTest, TemporaryFileThatCannotBeCreatedEndsTheRun) {
  dir_.write("data.bin", "x");
  std::filesystem::create_directory("DATA.L00");
  EXPECT_EQ(encode("data.bin", 200, "y"), static_cast<int>(parts::ExitCode::TEMP_FAILED));
  EXPECT_NE(err_.find("open failed : "), std::string::npos) << err_;
  EXPECT_FALSE(dir_.exists("DATA.L01"));
}

// A link at a part's name is replaced by the part: its target stays as it was.
TEST_F(EncodeJobTest, LinkAtAPartNameIsReplacedNotWrittenThrough) {
  dir_.write("data.bin", support::sample_bytes(14401, 1));
  dir_.write("target", "not a part");
  std::error_code error;
  std::filesystem::create_symlink("target", "DATA.L02", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
  std::filesystem::create_symlink("nowhere", "DATA.L01");
  ASSERT_EQ(encode("data.bin", 200, "y"), 0);
  EXPECT_EQ(dir_.read("target"), "not a part");
  EXPECT_FALSE(dir_.exists("nowhere"));
  EXPECT_FALSE(std::filesystem::is_symlink("DATA.L01"));
  EXPECT_TRUE(part("DATA.L01").well_formed);
  EXPECT_TRUE(part("DATA.L02").well_formed);
}

TEST_F(EncodeJobTest, MissingDataFileIsReported) {
  EXPECT_EQ(encode("nothing.bin"), static_cast<int>(parts::ExitCode::NOT_FOUND));
  EXPECT_EQ(err_, "\nFile  'nothing.bin'  not found; nothing was encoded. \a \n");
}

}  // namespace
}  // namespace korvex::encoder
