// The encode job with "-r", in-process in a fresh directory: the recovery files beside the parts
// (headers, manifest, recovery lines, trailers, all in the line format), lost lines of the parts
// rebuilt from them, the percent refused outside 1..50, prompts and refusals for their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "encoder/encode_harness.h"
#include "encoder/encode_job.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "recovery/manifest.h"
#include "support/captured_console.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"
#include "support/transfer_rebuild.h"

namespace korvex::encoder {
namespace {

using support::read_part;
using support::ReadLine;
using support::ReadPart;

// Runs the encode job on generated files in a temporary directory, then reads the written files
// back and compares names, headers, line contents and messages with values worked out by hand. The
// rebuild tests go further: they place the payloads of all files in one array of positions, data
// lines first and recovery lines after them, blank out a stretch and expect the original bytes
// again. The fixture keeps the directory and the texts of the latest run. A test writes its input
// before encoding, and a second run in the same directory meets the files of the first, which is
// why some runs are given keys.
class RecoveryFilesTest : public ::testing::Test {
 protected:
  // Returns the exit code and leaves the run's output in out_ and err_, where the next call
  // replaces it. A percent of 0 stands for a run without "-r"; `keys` are the answers to the
  // overwrite questions.
  int encode(const std::string& path, int lines_per_part, int percent,
             const std::string& keys = "") {
    EncodeOutcome outcome = encode_data(path, lines_per_part, percent, keys);
    out_ = std::move(outcome.out);
    err_ = std::move(outcome.err);
    return outcome.code;
  }

  ReadPart part(const std::string& name) { return read_part(dir_.read(name)); }

  // Being the current directory, it lets the tests pass bare names such as "data.bin" to the job
  // and find the parts beside them.
  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
  std::string out_, err_;
};

// A text line decoded in text mode, as a reader of recovery files takes the manifest.
ReadLine as_text_line(const ReadLine& line) {
  // The decoder works on this copy in place and the payload is taken from it afterwards, so the
  // raw characters of `line` stay as they were read.
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  std::copy(line.raw.begin(), line.raw.end(), buffer);
  ReadLine text;
  text.raw = line.raw;
  text.sequence = codec::decode_line(codec::LineMode::TEXT, buffer);
  text.payload.assign(reinterpret_cast<const char*>(buffer + codec::PAYLOAD_COLUMN),
                      codec::PAYLOAD_BYTES);
  return text;
}

// 100,000 bytes are 1,389 data lines; 10 % of them, rounded up, are 139 recovery lines in six
// stripes: two recovery files of 100 and 39 lines.
constexpr std::size_t FILE_SIZE = 100000;
constexpr int LINES_PER_PART = 100;
// 1,389 lines at 100 a part are 13 full parts and a last one of 89. Numbers in names are
// hexadecimal, so part 14 is DATA.L0E.
constexpr int DATA_PARTS = 14;
constexpr std::int64_t RECOVERY_LINES = 139;

TEST_F(RecoveryFilesTest, RecoveryFilesFollowThePartsInTheirLineFormatWithTheManifest) {
  const std::string bytes = support::sample_bytes(FILE_SIZE, 3);
  dir_.write("data.bin", bytes);
  ASSERT_EQ(encode("data.bin", LINES_PER_PART, 10), 0) << err_;
  std::vector<std::string> names;
  for (int k = 1; k <= DATA_PARTS; ++k) names.push_back(parts::part_file_name("DATA", 'L', k));
  names.insert(names.end(), {"DATA.R01", "DATA.R02", "data.bin"});
  EXPECT_EQ(dir_.names(), names);  // and no DATA.L00
  EXPECT_TRUE(
      out_.ends_with("\nwriting  'DATA.L0E'  ......\nwriting  'DATA.R01'  .......\n"
                     "writing  'DATA.R02'  ...\n   File  'DATA.BIN'  encoded.\n"
                     "   Send 14 parts DATA.L01 to DATA.L0E and 2 recovery files DATA.R01 to "
                     "DATA.R02, 8,604 bytes each at most.\n"))
      << out_;
  EXPECT_EQ(err_, "");

  const parts::PartHeader first = part("DATA.L01").header;
  const std::optional<recovery::FileDigest> digest =
      recovery::sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(digest);
  const recovery::CodeParameters parameters{recovery::plan_layout(1389, RECOVERY_LINES), 10};
  std::int64_t recovery_line = 0;
  for (int k = 1; k <= 2; ++k) {
    const std::string name = parts::part_file_name("DATA", parts::RECOVERY_LETTER, k);
    SCOPED_TRACE(name);
    // Every line sound: CR LF, the line check, a trailer and the end lines.
    const ReadPart file = part(name);
    ASSERT_TRUE(file.well_formed) << file.fault;
    parts::PartHeader expected = first;  // the data file's fields and the run's stamp
    expected.tag = "REC";
    expected.part_number = static_cast<std::uint16_t>(k);
    expected.part_count = 2;
    expected.first_line = (k - 1) * LINES_PER_PART;
    EXPECT_EQ(file.header, expected);

    ASSERT_GE(file.lines.size(), std::size_t{recovery::MANIFEST_LINES});
    const ReadLine parameters_line = as_text_line(file.lines[0]);
    const ReadLine digest_line = as_text_line(file.lines[1]);
    EXPECT_EQ(parameters_line.sequence, recovery::PARAMETERS_SEQUENCE);
    EXPECT_EQ(digest_line.sequence, recovery::DIGEST_SEQUENCE);
    EXPECT_EQ(recovery::parse_parameters_text(parameters_line.payload, first.file_size),
              parameters);
    EXPECT_EQ(recovery::parse_digest_text(digest_line.payload), digest);

    // The manifest again before the trailer, where a file that lost its first lines keeps it.
    const std::size_t lines = file.lines.size() - 2 * recovery::MANIFEST_LINES;
    EXPECT_EQ(lines, k == 1 ? 100u : 39u);
    for (std::size_t i = 0; i < lines; ++i) {
      EXPECT_EQ(file.lines[recovery::MANIFEST_LINES + i].sequence, i);
    }
    for (int m = 0; m < recovery::MANIFEST_LINES; ++m) {
      EXPECT_EQ(file.lines[recovery::MANIFEST_LINES + lines + m].raw, file.lines[m].raw);
    }
    EXPECT_EQ(file.trailer.sequence, lines);
    EXPECT_EQ(file.trailer.payload.substr(0, 23), " KORVEX -- " + name + "    ");
    recovery_line += static_cast<std::int64_t>(lines);
  }
  EXPECT_EQ(recovery_line, RECOVERY_LINES);
}

// The lines as they stand in the files, at their positions: data lines, then recovery lines.
support::Arrival arrival_from_files(const support::TempDir& dir, const std::string& bytes) {
  support::Arrival arrival;
  const std::int64_t positions = 1389 + RECOVERY_LINES;
  arrival.shards.assign(std::size_t(positions) * codec::PAYLOAD_BYTES, 0);
  arrival.present.assign(std::size_t(positions), false);
  // `skip` manifest lines after the header and before the trailer.
  auto take = [&](const std::string& name, std::int64_t offset, std::size_t skip) {
    const ReadPart file = read_part(dir.read(name));
    EXPECT_TRUE(file.well_formed) << name << ": " << file.fault;
    for (std::size_t i = skip; i + skip < file.lines.size(); ++i) {
      const std::int64_t p = offset + file.header.first_line + file.lines[i].sequence;
      std::copy(file.lines[i].payload.begin(), file.lines[i].payload.end(),
                arrival.shards.begin() + p * codec::PAYLOAD_BYTES);
      arrival.present[std::size_t(p)] = true;
    }
  };
  for (int k = 1; k <= DATA_PARTS; ++k) take(parts::part_file_name("DATA", 'L', k), 0, 0);
  for (int k = 1; k <= 2; ++k) {
    take(parts::part_file_name("DATA", 'R', k), 1389, recovery::MANIFEST_LINES);
  }
  EXPECT_EQ(std::string(arrival.shards.begin(), arrival.shards.begin() + bytes.size()), bytes);
  return arrival;
}

TEST_F(RecoveryFilesTest, ALostPartOrALostStretchIsRebuiltFromTheRecoveryFiles) {
  const std::string bytes = support::sample_bytes(FILE_SIZE, 4);
  dir_.write("data.bin", bytes);
  ASSERT_EQ(encode("data.bin", LINES_PER_PART, 10), 0) << err_;
  const recovery::RecoveryLayout layout = recovery::plan_layout(1389, RECOVERY_LINES);
  const support::Arrival sent = arrival_from_files(dir_, bytes);
  // The recovery count less its rounding to the six stripes: 138 lines.
  const std::int64_t stretch = RECOVERY_LINES - RECOVERY_LINES % layout.stripes;
  // Positions, not file offsets. The second loss runs from 1300 to 1437: the last 89 data lines
  // and the first 49 recovery lines.
  const struct {
    std::int64_t first;
    std::int64_t count;
    const char* what;
  } losses[] = {
      {200, 100, "the third part"},
      {1300, stretch, "the end of the parts and the start of the first recovery file"},
      {1389 + 100, 39, "the second recovery file"},
      {0, stretch, "the first 138 lines"},
  };
  for (const auto& loss : losses) {
    SCOPED_TRACE(loss.what);
    // A fresh copy for each loss, so that one rebuild cannot help the next.
    support::Arrival arrival = sent;
    for (std::int64_t p = loss.first; p < loss.first + loss.count; ++p) {
      arrival.present[std::size_t(p)] = false;
      // Clearing the mark alone would leave the right bytes in place, and the comparison below
      // would pass without any rebuilding.
      std::fill_n(arrival.shards.begin() + p * codec::PAYLOAD_BYTES, codec::PAYLOAD_BYTES, '\0');
    }
    // When the second recovery file is lost no data line is missing, so the comparison after this
    // holds anyway and the result is what tests that case.
    EXPECT_EQ(support::rebuild_transfer(layout, arrival), 0);
    EXPECT_EQ(std::string(arrival.shards.begin(), arrival.shards.begin() + bytes.size()), bytes);
  }
}

TEST_F(RecoveryFilesTest, PercentOutsideOneToFiftyIsRefusedBeforeAnythingIsWritten) {
  dir_.write("data.bin", support::sample_bytes(1000, 1));
  for (const int percent : {-1, 51, 100}) {
    SCOPED_TRACE(percent);
    EXPECT_EQ(encode("data.bin", 200, percent), static_cast<int>(parts::ExitCode::FAILED));
    EXPECT_EQ(err_, "Illegal nn - choose value 1..50 \a \n");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"data.bin"});
  }
  for (const int percent : {1, 50}) {
    SCOPED_TRACE(percent);
    ASSERT_EQ(encode("data.bin", 200, percent, "yy"), 0) << err_;
    EXPECT_TRUE(part("DATA.R01").well_formed);
  }
  // 14 data lines: 1 % is one recovery line, 50 % seven.
  EXPECT_EQ(part("DATA.R01").lines.size(), 2 * recovery::MANIFEST_LINES + 7u);
}

TEST_F(RecoveryFilesTest, AnEmptyFileGetsNoRecoveryFiles) {
  dir_.write("data.bin", "");
  ASSERT_EQ(encode("data.bin", 200, 10), 0) << err_;
  // The empty file still gets its one part; with no data lines there is nothing to recover.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"DATA.L01", "data.bin"}));
}

TEST_F(RecoveryFilesTest, AnExistingFirstRecoveryFileIsReplacedOnlyOnYes) {
  dir_.write("data.bin", support::sample_bytes(1000, 1));
  dir_.write("DATA.R01", "an earlier recovery file");
  EXPECT_EQ(encode("data.bin", 200, 10, "n"), static_cast<int>(parts::ExitCode::DECLINED));
  EXPECT_EQ(err_,
            "\n   File 'DATA.R01' already exists, overwrite ? [y/n] \a  no\n"
            "\nRename file or move it to another directory, then restart KORVEX\n");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"DATA.R01", "data.bin"}));
  EXPECT_EQ(dir_.read("DATA.R01"), "an earlier recovery file");

  ASSERT_EQ(encode("data.bin", 200, 10, "y"), 0);
  EXPECT_TRUE(part("DATA.R01").well_formed);
  // Without "-r" a recovery file is not looked at.
  dir_.write("DATA.R01", "an earlier recovery file");
  ASSERT_EQ(encode("data.bin", 200, 0, "y"), 0);
  EXPECT_EQ(dir_.read("DATA.R01"), "an earlier recovery file");
}

TEST_F(RecoveryFilesTest, RefusesADataFileThatARecoveryFileWouldReplace) {
  // 30,000 bytes at 50 lines a part: 417 data lines, 209 recovery lines at 50 %, five files.
  dir_.write("DATA.R05", support::sample_bytes(30000, 1));
  // The input's own base name is DATA, so the fifth recovery file would have the input's name.
  EXPECT_EQ(encode("DATA.R05", 50, 50), static_cast<int>(parts::ExitCode::REFUSED));
  EXPECT_NE(err_.find("'DATA.R05'"), std::string::npos) << err_;
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"DATA.R05"});
  // At 40 % the recovery lines take four files: DATA.R05 is read like any file.
  ASSERT_EQ(encode("DATA.R05", 50, 40), 0) << err_;
  EXPECT_TRUE(part("DATA.R04").well_formed);
  // The sample bytes depend on size and seed alone, so they can be made again for the comparison.
  EXPECT_EQ(dir_.read("DATA.R05"), support::sample_bytes(30000, 1));
}

TEST_F(RecoveryFilesTest, ALargeFileEncodedOnTheRecoveryThreadsIsRebuiltFromItsFiles) {
  // 3,000,000 bytes in parts of 8192 lines: 41,667 data lines, 4,167 recovery lines, 180
  // stripes; the recovery files of the threads restore the first 4,140 lines (the recovery
  // count less its rounding to the stripes), lost with the first part.
  const std::string bytes = support::sample_bytes(3'000'000, 6);
  dir_.write("data.bin", bytes);
  ASSERT_EQ(encode("data.bin", parts::MAX_LINES_PER_PART, 10), 0) << err_;
  const recovery::RecoveryLayout layout = recovery::plan_layout(41667, 4167);
  ASSERT_EQ(layout.stripes, 180);
  support::Arrival arrival;
  arrival.shards.assign(std::size_t(layout.positions()) * codec::PAYLOAD_BYTES, 0);
  arrival.present.assign(std::size_t(layout.positions()), false);
  // `skip` manifest lines after the header and before the trailer.
  auto take = [&](const std::string& name, std::int64_t offset, std::size_t skip) {
    const ReadPart file = part(name);
    ASSERT_TRUE(file.well_formed) << name << ": " << file.fault;
    for (std::size_t i = skip; i + skip < file.lines.size(); ++i) {
      const std::int64_t p = offset + file.header.first_line + file.lines[i].sequence;
      std::copy(file.lines[i].payload.begin(), file.lines[i].payload.end(),
                arrival.shards.begin() + p * codec::PAYLOAD_BYTES);
      arrival.present[std::size_t(p)] = true;
    }
  };
  for (int k = 1; k <= 6; ++k) take(parts::part_file_name("DATA", 'L', k), 0, 0);
  take("DATA.R01", layout.data_lines, recovery::MANIFEST_LINES);
  const std::int64_t lost = layout.recovery_lines - layout.recovery_lines % layout.stripes;
  for (std::int64_t p = 0; p < lost; ++p) {
    arrival.present[std::size_t(p)] = false;
    std::fill_n(arrival.shards.begin() + p * codec::PAYLOAD_BYTES, codec::PAYLOAD_BYTES, '\0');
  }
  EXPECT_EQ(support::rebuild_transfer(layout, arrival), 0);
  EXPECT_EQ(std::string(arrival.shards.begin(), arrival.shards.begin() + bytes.size()), bytes);
}

}  // namespace
}  // namespace korvex::encoder
