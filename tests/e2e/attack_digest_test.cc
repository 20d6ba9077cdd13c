// Runs short of descriptors or memory: the digest of the recovery files is checked or the run
// ends without the file, never restored unproven; an encode out of memory ends with exit 16 and
// leaves nothing of its own. Each row: the limits, the files set up, the command, the exit codes
// it may end with and the files the directory then holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/decode_verdict.h"

namespace korvex::e2e {
namespace {

using support::arguments;

// The recovery files beside the parts: of the file the parts carry, or of another file of its
// name, date and size encoded apart (a stale mix: the restored file is not the one that was sent).
enum class Beside { OWN_RECOVERY, STALE_RECOVERY };

struct DigestAttack {
  const char* name;
  Beside beside;
  rlim_t open_file_limit;
  int inherited_descriptors;
  int code;  // the one exit code the run must end with
  const char* message;
};

// Two descriptors free: the three standard ones and the part being read take the rest, or a
// parent left all but two of 1,024 open.
const DigestAttack ATTACKS[] = {
    {"StaleMixWithFiveDescriptors", Beside::STALE_RECOVERY, 5, 0, 19,
     "a recovery file of it could not be opened"},
    {"StaleMixWithAllButTwoDescriptorsInherited", Beside::STALE_RECOVERY, 1024, 1019, 19,
     "a recovery file of it could not be opened"},
    {"OwnRecoveryWithFiveDescriptors", Beside::OWN_RECOVERY, 5, 0, 19,
     "a recovery file of it could not be opened"},
};

class DigestUnderLimits : public ::testing::Test {
 protected:
  // REPORT.TXT's parts and, beside them, the recovery files `beside` says, in the run directory.
  void set_up(Beside beside) {
    Rng rng(4711);
    data_ = sample_bytes(rng, 30000);
    std::string other = data_;
    std::reverse(other.begin(), other.end());
    encode(own_, data_);
    encode(other_, other);
    for (const fs::path& file : fs::directory_iterator(own_)) {
      if (file.extension() == ".L01" || file.extension() == ".L02" || file.extension() == ".L03") {
        fs::copy_file(file, run_ / file.filename());
      }
    }
    const fs::path& recovery = beside == Beside::OWN_RECOVERY ? own_ : other_;
    fs::copy_file(recovery / "REPORT.R01", run_ / "REPORT.R01");
    before_ = names_in(run_);
  }

  static void encode(const fs::path& dir, const std::string& bytes) {
    write_file(dir / "REPORT.TXT", bytes);
    set_mtime(dir / "REPORT.TXT", sample_time());
    const RunResult run = run_korvex(dir, {"REPORT.TXT", "-r", "10"});
    ASSERT_EQ(run.code, 0) << run.err;
  }

  // Nothing written, nothing left: the directory holds what it held.
  void expect_untouched(const std::string& what) const {
    EXPECT_EQ(names_in(run_), before_) << what;
  }

  support::TempDir scratch_;
  fs::path own_ = scratch_.subdirectory("own");
  fs::path other_ = scratch_.subdirectory("other");
  fs::path run_ = scratch_.subdirectory("run");
  std::string data_;
  std::vector<std::string> before_;
};

class DescriptorAttack : public DigestUnderLimits,
                         public ::testing::WithParamInterface<DigestAttack> {};

TEST_P(DescriptorAttack, EndsWithoutTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtimes take descriptors of their own: the run has fewer than "
                  "the row gives, and parts, not the recovery file, go unopened";
#endif
  const DigestAttack& attack = GetParam();
  set_up(attack.beside);
  RunOptions options;
  options.open_file_limit = attack.open_file_limit;
  options.inherited_descriptors = attack.inherited_descriptors;
  for (const char* command : {"REPORT", "REPORT -q"}) {
    const RunResult run = run_korvex(run_, arguments(command), options);
    EXPECT_EQ(run.code, attack.code) << run.out << run.err;
    EXPECT_NE(run.err.find(attack.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("restored"), std::string::npos) << run.out;
    expect_untouched(command);
  }
}

INSTANTIATE_TEST_SUITE_P(DigestAttack, DescriptorAttack, ::testing::ValuesIn(ATTACKS),
                         [](const auto& info) { return std::string(info.param.name); });

// A stale mix under address-space limits from 8 to 36 MiB: the digest is checked (exit 17), or
// the run says it could not be (19) or had too little memory (16); it never restores the file.
TEST_F(DigestUnderLimits, AStaleMixUnderAnAddressSpaceLimitIsNeverRestored) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit here";
#else
  set_up(Beside::STALE_RECOVERY);
  RunOptions options;
  int checked = 0;
  for (rlim_t mib = 8; mib <= 36; ++mib) {
    options.address_space_limit = mib << 20;
    const RunResult run = run_korvex(run_, {"REPORT", "-q"}, options);
    const std::string limit = std::to_string(mib) + " MiB";
    ASSERT_TRUE(run.exited()) << limit << ": signal " << run.signal;
    EXPECT_TRUE(run.code == 16 || run.code == 17 || run.code == 19)
        << limit << ": " << run.code << " " << run.out << run.err;
    EXPECT_EQ(run.out.find("restored"), std::string::npos) << limit << ": " << run.out;
    expect_untouched(limit);
    checked += run.code == 17 ? 1 : 0;
  }
  EXPECT_GT(checked, 0) << "no limit let the run check the digest";
#endif
}

// An encode with recovery files of a 9,999,999-byte file under address-space limits from 12 to
// 40 MiB: every part and recovery file written (exit 0), or exit 16 "Not enough memory" with
// nothing but the data file left. Never a signal, never exit 5 for a library that is installed.
TEST(EncodeUnderLimits, RunsOutOfMemoryInOrder) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs far more address space than any limit here";
#else
  support::TempDir scratch;
  const fs::path dir = scratch.subdirectory("run");
  Rng rng(99);
  write_file(dir / "MAX.BIN", sample_bytes(rng, 9999999));
  RunOptions options;
  int complete = 0;
  int out_of_memory = 0;
  for (rlim_t kib = 12 * 1024; kib <= 40 * 1024; kib += 512) {
    for (const std::string& name : names_in(dir)) {
      if (name != "MAX.BIN") fs::remove(dir / name);
    }
    options.address_space_limit = kib << 10;
    const RunResult run = run_korvex(dir, arguments("MAX.BIN -s 8192 -r 50 -q -f"), options);
    const std::string limit = std::to_string(kib) + " KiB";
    ASSERT_TRUE(run.exited()) << limit << ": signal " << run.signal << " " << run.err;
    const std::vector<std::string> names = names_in(dir);
    if (run.code == 16) {
      ++out_of_memory;
      EXPECT_NE(run.err.find("Not enough memory available"), std::string::npos) << run.err;
      EXPECT_EQ(names, std::vector<std::string>{"MAX.BIN"}) << limit;
    } else {
      ASSERT_EQ(run.code, 0) << limit << ": " << run.err;
      ++complete;
      // 17 parts and 9 recovery files, nothing else.
      EXPECT_EQ(names.size(), 1u + 17 + 9) << limit;
      EXPECT_TRUE(std::ranges::count(names, std::string("MAX.R09")) == 1) << limit;
      EXPECT_TRUE(std::ranges::count(names, std::string("MAX.L11")) == 1) << limit;
    }
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(complete, 0);
#endif
}

}  // namespace
}  // namespace korvex::e2e
