// A restored file that may not replace the file of its name, on Windows: a read-only file is
// never replaced, and the run names the file and the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "decoder/decode_fixture.h"
#include "decoder/decode_harness.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::decoder::testing {
namespace {

TEST(ReadOnlyTarget, IsKeptAndTheReasonNamed) {
  support::TempDir dir(support::TempDir::MAKE_CURRENT);
  const std::string data = support::sample_bytes(3000, 5);
  SequenceLayout layout;
  layout.lines_per_part = 20;
  Sequence::encoded(data, layout).write(dir.path());
  dir.write("REPORT.TXT", "an older file");
  std::filesystem::permissions("REPORT.TXT", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  const DecodeOutcome outcome = decode_here({.keys = "y"});
  EXPECT_EQ(outcome.code, static_cast<int>(parts::ExitCode::WRITE_FAILED)) << outcome.err;
  EXPECT_NE(outcome.err.find("File 'REPORT.TXT' cannot be written: "), std::string::npos)
      << outcome.err;
  EXPECT_EQ(dir.read("REPORT.TXT"), "an older file");
  std::filesystem::permissions("REPORT.TXT", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

}  // namespace
}  // namespace korvex::decoder::testing
