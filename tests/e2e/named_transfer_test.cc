// The built korvex executable named a file of a transfer where it expects a file to encode: a
// part, recovery file, correction part, merge file or request (under its own name, another case
// or a name a mail client gave it) is never encoded over the parts; the run takes its transfer's
// next step and says so. A near miss of the base name reads the sequence it misses.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

const std::string DATA = support::sample_bytes(30'000, 25);  // 417 lines: 9 parts of 50

support::RunResult run_in(const support::TempDir& dir, const std::string& args) {
  support::RunResult result = support::run_korvex(dir.path(), support::arguments(args));
  EXPECT_TRUE(result.exited()) << args;
  return result;
}

// Every file of `dir` with its bytes.
std::map<std::string, std::string> contents(const support::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.names()) files[name] = dir.read(name);
  return files;
}

// The sender's directory: HOLIDAY_.JPG encoded in parts of 50 lines, with 20 % recovery files.
class NamedTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    sender_.write("HOLIDAY_.JPG", DATA);
    support::set_mtime(sender_.file("HOLIDAY_.JPG"), support::sample_time());
    ASSERT_EQ(run_in(sender_, "--quiet HOLIDAY_.JPG -s 50 -r 20").code, 0);
  }

  // Copies the sender's file `name` to the receiver as `as`.
  void receive(const std::string& name, const std::string& as) {
    receiver_.write(as, sender_.read(name));
  }
  void receive_parts(std::initializer_list<int> parts) {
    for (const int part : parts) {
      const std::string name = "HOLIDAY_.L0" + std::to_string(part);
      receive(name, name);
    }
  }

  support::TempDir sender_, receiver_;
};

struct NamedFile {
  const char* label;
  std::vector<int> parts;  // arrived under their own names
  const char* named_as;    // the file the user names, copied from...
  const char* copied_from;
  const char* said;  // key words of the notice
};

TEST_F(NamedTransfer, AFileOfTheTransferNamedIsDecodedNotEncoded) {
  const NamedFile cases[] = {
      {"a later part", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "", "", "is part 2 of  'HOLIDAY_.JPG'"},
      {"a recovery file in lower case, a part lost",
       {1, 2, 4, 5, 6, 7, 8, 9},
       "holiday_.r01",
       "HOLIDAY_.R01",
       "is recovery file 1 of  'HOLIDAY_.JPG'"},
      {"a part as a mail client saved it",
       {1, 3, 4, 5, 6, 7, 8, 9},
       "holiday_.l02.txt",
       "HOLIDAY_.L02",
       "is part 2 of"},
  };
  for (const NamedFile& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : receiver_.names()) {
      std::filesystem::remove(receiver_.file(name));
    }
    for (const int part : c.parts) {
      const std::string name = "HOLIDAY_.L0" + std::to_string(part);
      receive(name, name);
    }
    std::string named = c.named_as;
    if (named.empty()) {
      named = "HOLIDAY_.L02";
    } else {
      receive(c.copied_from, c.named_as);
    }
    const std::map<std::string, std::string> before = contents(receiver_);
    const support::RunResult result = run_in(receiver_, "--quiet " + named);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("its transfer is decoded, not encoded"), std::string::npos);
    ASSERT_TRUE(receiver_.exists("HOLIDAY_.JPG"));
    EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
    // Every file that arrived is as it was; only the restored file is new.
    std::map<std::string, std::string> after = contents(receiver_);
    after.erase("HOLIDAY_.JPG");
    EXPECT_EQ(after, before);
  }
}

// The request crosses back under a saved name and is answered from it; the correction part comes
// back under a name of the user's own and is decoded with the parts.
TEST_F(NamedTransfer, ARequestAndACorrectionPartUnderOtherNamesTakeTheirSteps) {
  receive_parts({1, 2, 4, 5, 6, 7, 8, 9});
  const support::RunResult decode = run_in(receiver_, "--quiet HOLIDAY_");
  ASSERT_EQ(decode.code, 1);
  // The request path says what is missing, what never arrived and what to do.
  EXPECT_NE(decode.err.find("'HOLIDAY_.JPG'  is not complete yet:  50  lines missing, in  "
                            "HOLIDAY_.L03.\nNever arrived:  HOLIDAY_.L03;"),
            std::string::npos)
      << decode.err;
  EXPECT_NE(decode.out.find("Send  'HOLIDAY_.ERR'  to the sender"), std::string::npos)
      << decode.out;
  sender_.write("holiday_.err.txt", receiver_.read("HOLIDAY_.ERR"));
  const std::string first_part = sender_.read("HOLIDAY_.L01");

  support::RunResult result = run_in(sender_, "--quiet holiday_.err.txt");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("is the request for  'HOLIDAY_.JPG':  it is answered, not encoded"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(sender_.read("HOLIDAY_.L01"), first_part);
  ASSERT_TRUE(sender_.exists("HOLIDAY_.C01"));

  receiver_.write("answer.txt", sender_.read("HOLIDAY_.C01"));
  result = run_in(receiver_, "--quiet answer.txt");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("is correction part 1 of  'HOLIDAY_.JPG'"), std::string::npos)
      << result.out;
  EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
}

// Two damaged copies merged: the merge file named is decoded as the whole transfer.
TEST_F(NamedTransfer, TheMergeFileNamedIsDecoded) {
  receive_parts({1, 2, 4, 5, 6, 7, 8, 9});
  for (int part = 1; part <= 9; ++part) {
    if (part == 6) continue;
    const std::string name = "HOLIDAY_.L0" + std::to_string(part);
    receiver_.write("HOLIDAY_.C0" + std::to_string(part), sender_.read(name));
  }
  ASSERT_EQ(run_in(receiver_, "--quiet HOLIDAY_.C01 -m").code, 0);
  ASSERT_TRUE(receiver_.exists("HOLIDAY_.L00"));
  for (const std::string& name : receiver_.names()) {
    if (name != "HOLIDAY_.L00") std::filesystem::remove(receiver_.file(name));
  }
  const support::RunResult result = run_in(receiver_, "--quiet HOLIDAY_.L00");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("is the merge file of  'HOLIDAY_.JPG'"), std::string::npos)
      << result.out;
  EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
}

// A data file without a header is encoded, unless its name is that of one of its own parts:
// encoding NOTES.L02 would write its part 2 over it, and no receiver restores a file of that
// name. That one is refused before anything is written.
TEST_F(NamedTransfer, AFileWithAPartsExtensionButNoHeaderIsEncodedOrRefused) {
  receiver_.write("NOTES.E01", "not a part\n");
  support::RunResult result = run_in(receiver_, "--quiet NOTES.E01");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_TRUE(receiver_.exists("NOTES.L01"));

  receiver_.write("DATA.L02", std::string(20'000, 'x'));
  result = run_in(receiver_, "--quiet DATA.L02");
  EXPECT_EQ(result.code, 5) << result.err;
  EXPECT_NE(result.err.find("which is the name of one of its own parts"), std::string::npos)
      << result.err;
  EXPECT_EQ(receiver_.read("DATA.L02"), std::string(20'000, 'x'));
  EXPECT_FALSE(receiver_.exists("DATA.L01"));
}

// "korvex holiday" for the parts HOLIDAY_.L01, ...: the sequence is read by its own base name,
// so that its recovery files rebuild the lost part and no HOLIDAY.ERR is written.
TEST_F(NamedTransfer, ANearMissOfTheBaseNameReadsTheSequenceWithItsRecoveryFiles) {
  receive_parts({1, 2, 4, 5, 6, 7, 8, 9});
  receive("HOLIDAY_.R01", "HOLIDAY_.R01");
  receive("HOLIDAY_.R02", "HOLIDAY_.R02");
  const support::RunResult result = run_in(receiver_, "--quiet holiday");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("No file  'HOLIDAY.L01';  the parts  'HOLIDAY_.L01', ...  beside it"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
  EXPECT_FALSE(receiver_.exists("HOLIDAY.ERR"));
  EXPECT_FALSE(receiver_.exists("HOLIDAY_.ERR"));

  // A first part saved twice by a mail client ("HOLIDAY_ (1) (1).L01") is that part, not the
  // first of a sequence of another base.
  std::filesystem::remove(receiver_.file("HOLIDAY_.JPG"));
  std::filesystem::rename(receiver_.file("HOLIDAY_.L01"), receiver_.file("HOLIDAY_ (1) (1).L01"));
  const support::RunResult saved = run_in(receiver_, "--quiet HOLIDAY_");
  EXPECT_EQ(saved.code, 0) << saved.err;
  EXPECT_EQ(saved.out.find("No file"), std::string::npos) << saved.out;
  EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
}

// A recovery file saved under a name of its own that begins with the base name is found by its
// header, and rebuilds the lost part.
TEST_F(NamedTransfer, ARecoveryFileUnderANameOfItsOwnIsFoundByItsHeader) {
  receive_parts({1, 2, 4, 5, 6, 7, 8, 9});
  receive("HOLIDAY_.R01", "holiday_recovery_1.txt");
  const support::RunResult result = run_in(receiver_, "--quiet HOLIDAY_");
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_NE(result.out.find("'HOLIDAY_.R01'  read from  'holiday_recovery_1.txt'."),
            std::string::npos)
      << result.out;
  EXPECT_EQ(receiver_.read("HOLIDAY_.JPG"), DATA);
}

}  // namespace
}  // namespace korvex
