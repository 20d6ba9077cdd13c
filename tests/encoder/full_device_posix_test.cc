// The encode job writing a part to a full device: a device node of /dev/full's numbers at a
// part's name is written, not replaced, so the write fails. POSIX only (device nodes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "encoder/encode_harness.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "support/part_file_reader.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::encoder {
namespace {

class FullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // /dev/full: character device 1, 7.
    if (mknod("DATA.L02", S_IFCHR | 0666, makedev(1, 7)) != 0) {
      GTEST_SKIP() << "making a device node needs root";
    }
  }

  bool device_stands(const std::string& name) {
    struct stat info;
    return lstat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
  }

  support::TempDir dir_{support::TempDir::MAKE_CURRENT};
};

TEST_F(FullDeviceTest, WriteThatFailsAtClosingEndsTheRunAndKeepsEarlierParts) {
  // The second part (one line) stays in the stream buffer until it is closed.
  dir_.write("data.bin", support::sample_bytes(14401, 1));
  const EncodeOutcome run = encode_data("data.bin", 200);
  EXPECT_EQ(run.code, static_cast<int>(parts::ExitCode::WRITE_FAILED));
  EXPECT_EQ(run.err,
            "\n\rPresumably, Disk full. File 'DATA.L02' cannot be restored. \a\n\rIncomplete part "
            "deleted.\n\r");
  EXPECT_TRUE(support::read_part(dir_.read("DATA.L01")).well_formed);
  EXPECT_FALSE(dir_.exists("DATA.L00"));
  EXPECT_TRUE(device_stands("DATA.L02")) << "a device is never deleted";
}

TEST_F(FullDeviceTest, AWriteThatFailsInThePartsEndsTheRunWithoutRecoveryFiles) {
  // 3,000,000 bytes, enough lines for the recovery threads: the threads are stopped with lines
  // still to come.
  dir_.write("data.bin", support::sample_bytes(3'000'000, 5));
  const EncodeOutcome run = encode_data("data.bin", parts::MAX_LINES_PER_PART, 10, "y");
  EXPECT_EQ(run.code, static_cast<int>(parts::ExitCode::WRITE_FAILED));
  EXPECT_NE(run.err.find("File 'DATA.L02' cannot be restored."), std::string::npos) << run.err;
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"DATA.L01", "DATA.L02", "data.bin"}));
}

}  // namespace
}  // namespace korvex::encoder
