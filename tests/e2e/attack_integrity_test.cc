// Attacks on what a decoding run takes for a part and on what the recovery files rebuild: parts
// run together in one file with their boundary lost, files saved under the names of others,
// recovery files of another file or forged. Each row sets up the receiver's directory, decodes,
// and checks the exit code, the files left (their bytes) and that nothing else was touched; where
// the run asks for lines, the originator answers and the next run must restore the file sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/decode_verdict.h"
#include "parts/file_names.h"
#include "support/part_file_reader.h"

namespace korvex::e2e {
namespace {

using Ranges = std::vector<support::Range>;
using Files = std::vector<std::string>;

// The lines of a file as the encoder wrote them, each with its line end.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(at, next - at));
    at = next;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) bytes += lines[i];
  return bytes;
}

// The directories of a transfer: the originator's (the file sent and its parts), the receiver's
// (what arrived), and another originator's with a file of the same name, date and size.
struct Transfer {
  fs::path sender;
  fs::path receiver;
  fs::path other;
  std::string data;

  std::string sent(const std::string& name) const { return read_file(sender / name); }
  void arrive(const std::string& name, const std::string& bytes) const {
    write_file(receiver / name, bytes);
  }
  // Encodes, in the other originator's directory, `bytes` as REPORT.TXT of the same date.
  void encode_other(const std::string& bytes, const std::vector<std::string>& args) const {
    write_file(other / "REPORT.TXT", bytes);
    set_mtime(other / "REPORT.TXT", sample_time());
    std::vector<std::string> all = {"REPORT.TXT"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(run_korvex(other, all).code, 0);
  }
};

struct Attack {
  const char* name;
  std::size_t size;               // of REPORT.TXT
  std::vector<std::string> args;  // of the encode
  // What arrived: the parts to copy from the originator, then what `arrange` makes of them.
  Files arrived;
  std::function<void(const Transfer&)> arrange;
  int exit_code;
  Files files_after;      // the receiver's directory after the run
  Ranges requested;       // what REPORT.ERR asks for (exit code 1)
  std::string message;    // said on standard error
  bool answered = false;  // a correction round follows and must restore the file
};
void PrintTo(const Attack& attack, std::ostream* os) { *os << attack.name; }

// Two parts saved in one file; the end of the first (with its trailer) and the header of the
// second lost between them, and `second_lost` of the second's first lines too.
void parts_run_together(const Transfer& t, std::size_t first_kept, std::size_t second_lost) {
  const std::vector<std::string> first = crlf_lines(t.sent("REPORT.L01"));
  const std::vector<std::string> second = crlf_lines(t.sent("REPORT.L02"));
  t.arrive("REPORT.L01",
           joined(first, 0, 1 + first_kept) + joined(second, 1 + second_lost, second.size()));
}

// `name` without the lines for which `drop` holds (by index in the file).
std::string without_lines(const std::string& bytes,
                          const std::function<bool(std::size_t, const std::string&)>& drop) {
  const std::vector<std::string> lines = crlf_lines(bytes);
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!drop(i, lines[i])) kept += lines[i];
  }
  return kept;
}

bool is_digest_line(const std::string& line) { return text_of(line).starts_with(" SHA256 "); }

// The data lines `first` to `last` of part file `name` (lines per part `per_part`) lost.
void lose_lines(const Transfer& t, const std::string& name, int per_part, int first, int last) {
  const int part_first = (parts::part_number_of(name) - 1) * per_part;
  t.arrive(name, without_lines(t.sent(name), [&](std::size_t i, const std::string&) {
             const int line = part_first + int(i) - 1;
             return i >= 1 && i <= std::size_t(per_part) && line >= first && line <= last;
           }));
}

const Attack ATTACKS[] = {
    // The second part's lines would be numbered as lines 150-199 of the first; the request
    // would ask only for the second part, and its answer restore other bytes.
    {"PartsInOneFileTheirBoundaryLost",
     600 * 72,
     {"-s", "200"},
     {"REPORT.L01", "REPORT.L03"},
     [](const Transfer& t) { parts_run_together(t, 150, 0); },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L03"},
     {{150, 399}},
     "'REPORT.L01'  goes on with the lines of another part whose header was lost",
     true},
    {"PartsInOneFileTheirBoundaryAndMoreLost",
     600 * 72,
     {"-s", "200"},
     {"REPORT.L01", "REPORT.L03"},
     [](const Transfer& t) { parts_run_together(t, 120, 30); },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L03"},
     {{120, 399}},
     "'REPORT.L01'  goes on with the lines of another part whose header was lost",
     true},
    // Beside a recovery file, which cannot rebuild that much: the answer completes the file and
    // its digest proves it.
    {"PartsInOneFileTheirBoundaryLostBesideRecoveryFiles",
     600 * 72,
     {"-s", "200", "-r", "10"},
     {"REPORT.L01", "REPORT.L03", "REPORT.R01"},
     [](const Transfer& t) { parts_run_together(t, 150, 0); },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L03", "REPORT.R01"},
     {{150, 339}},
     "'REPORT.L01'  goes on with the lines of another part whose header was lost",
     true},
    // A recovery file whose header was lost, saved as the lost part: its recovery lines are no
    // data lines of it.
    {"RecoveryFileWithoutHeaderUnderALostPartsName",
     600 * 72,
     {"-s", "200", "-r", "10"},
     {"REPORT.L01", "REPORT.L03"},
     [](const Transfer& t) {
       t.arrive("REPORT.L02",
                without_lines(t.sent("REPORT.R01"),
                              [](std::size_t i, const std::string&) { return i == 0; }));
     },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L02", "REPORT.L03"},
     {{200, 399}},
     "'REPORT.L02'  holds  'REPORT.R01'; it is not read as the other",
     true},
    // REPORT.R02 so saved beside REPORT.R01: the part is rebuilt from REPORT.R01 alone.
    {"SecondRecoveryFileWithoutHeaderUnderALostPartsName",
     600 * 72,
     {"-s", "200", "-r", "50"},
     {"REPORT.L01", "REPORT.L03", "REPORT.R01"},
     [](const Transfer& t) {
       t.arrive("REPORT.L02",
                without_lines(t.sent("REPORT.R02"),
                              [](std::size_t i, const std::string&) { return i == 0; }));
     },
     0,
     {"REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.R01", "REPORT.TXT"},
     {},
     "'REPORT.L02'  holds  'REPORT.R02'; it is not read as the other"},
    // A part whose end was lost run into a recovery file whose header was: the recovery lines
    // beyond the part's last line would be numbered as its lines. REPORT.R02 rebuilds them.
    {"PartRunIntoARecoveryFileTheirBoundaryLost",
     600 * 72,
     {"-s", "200", "-r", "50"},
     {"REPORT.L01", "REPORT.L03", "REPORT.R02"},
     [](const Transfer& t) {
       const std::vector<std::string> part = crlf_lines(t.sent("REPORT.L02"));
       const std::vector<std::string> recovery = crlf_lines(t.sent("REPORT.R01"));
       t.arrive("REPORT.L02", joined(part, 0, 141) + joined(recovery, 1, recovery.size()));
     },
     0,
     {"REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.R02", "REPORT.TXT"},
     {},
     "'REPORT.L02'  goes on with the lines of another part whose header was lost"},
    // Part 5 saved as the lost part 2: read as part 2 it put the source at part 5, and parts 3
    // and 4, which arrived, were asked for.
    {"LaterPartUnderALostPartsName",
     600 * 72,
     {"-s", "100"},
     {"REPORT.L01", "REPORT.L03", "REPORT.L04", "REPORT.L05", "REPORT.L06"},
     [](const Transfer& t) { t.arrive("REPORT.L02", t.sent("REPORT.L05")); },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.L04", "REPORT.L05",
      "REPORT.L06"},
     {{100, 199}},
     "'REPORT.L02'  holds  'REPORT.L05'; it is not read as the other",
     true},
    // Part 3 saved as the lost part 4: it is found by its header in its own turn and read there,
    // and only part 4 is asked for.
    {"EarlierPartUnderALostLaterPartsName",
     600 * 72,
     {"-s", "100"},
     {"REPORT.L01", "REPORT.L02", "REPORT.L05", "REPORT.L06"},
     [](const Transfer& t) { t.arrive("REPORT.L04", t.sent("REPORT.L03")); },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L02", "REPORT.L04", "REPORT.L05", "REPORT.L06"},
     {{300, 399}},
     "'REPORT.L04'  holds  'REPORT.L03'",
     true},
    // The recovery file of another file of the same name, date and size, its digest lines lost:
    // the spare shards of every stripe show that it does not fit the parts.
    {"StaleRecoveryFileWithoutDigest",
     600 * 72,
     {"-s", "200", "-r", "10"},
     {"REPORT.L02", "REPORT.L03"},
     [](const Transfer& t) {
       lose_lines(t, "REPORT.L01", 200, 100, 110);
       std::string other = t.data;
       for (std::size_t i = 0; i < other.size(); i += 97) other[i] = char(other[i] ^ 0x5A);
       t.encode_other(other, {"-s", "200", "-r", "10"});
       t.arrive("REPORT.R01", without_lines(read_file(t.other / "REPORT.R01"),
                                            [](std::size_t, const std::string& line) {
                                              return is_digest_line(line);
                                            }));
     },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.R01"},
     {{100, 110}},
     "disagree with the lines received in  3  stripes",
     true},
    // A third party's recovery file of a modified file (its lines 100-110 changed) beside the
    // genuine second one, where exactly the changed lines were lost. (The answer's run ends
    // with exit code 17 then: the file has the digest of one of them, not of both.)
    {"ForgedRecoveryFileBesideTheGenuineOne",
     600 * 72,
     {"-s", "200", "-r", "50"},
     {"REPORT.L02", "REPORT.L03", "REPORT.R02"},
     [](const Transfer& t) {
       lose_lines(t, "REPORT.L01", 200, 100, 110);
       std::string forged = t.data;
       for (std::size_t i = 100 * 72; i < 111 * 72; ++i) forged[i] = 'X';
       t.encode_other(forged, {"-s", "200", "-r", "50"});
       t.arrive("REPORT.R01", read_file(t.other / "REPORT.R01"));
     },
     1,
     {"REPORT.ERR", "REPORT.L01", "REPORT.L02", "REPORT.L03", "REPORT.R01", "REPORT.R02"},
     {{100, 110}},
     "'REPORT.R01'  and  'REPORT.R02'  carry different digests; none of them rebuilds a line"},
};

class IntegrityAttack : public ::testing::TestWithParam<Attack> {
 protected:
  support::TempDir scratch_;
  Transfer t_{scratch_.subdirectory("sender"),
              scratch_.subdirectory("receiver"),
              scratch_.subdirectory("other"),
              {}};
};

TEST_P(IntegrityAttack, NoPartIsTakenForWhatItIsNot) {
  const Attack& a = GetParam();
  Rng rng(a.size + 91);
  t_.data = sample_bytes(rng, a.size);
  write_file(t_.sender / "REPORT.TXT", t_.data);
  set_mtime(t_.sender / "REPORT.TXT", sample_time());
  std::vector<std::string> args = {"REPORT.TXT"};
  args.insert(args.end(), a.args.begin(), a.args.end());
  ASSERT_EQ(run_korvex(t_.sender, args).code, 0);
  const Files sent = names_in(t_.sender);
  for (const std::string& name : a.arrived) t_.arrive(name, t_.sent(name));
  a.arrange(t_);
  const Files other = names_in(t_.other);

  const RunResult run = run_korvex(t_.receiver, {"REPORT"});
  EXPECT_EQ(run.code, a.exit_code) << run.out << run.err;
  EXPECT_EQ(names_in(t_.receiver), a.files_after);
  EXPECT_NE(run.err.find(a.message), std::string::npos) << run.err;
  // Compared whole: a difference would print the file.
  if (a.exit_code == 0) {
    EXPECT_TRUE(read_file(t_.receiver / "REPORT.TXT") == t_.data);
  }
  if (a.exit_code == 1) {
    EXPECT_EQ(support::requested_ranges(read_file(t_.receiver / "REPORT.ERR")), a.requested);
  }
  // Nothing outside the receiver's directory touched.
  EXPECT_EQ(names_in(scratch_.path()), (Files{"other", "receiver", "sender"}));
  EXPECT_EQ(names_in(t_.sender), sent);
  EXPECT_EQ(names_in(t_.other), other);

  if (!a.answered) return;
  // The originator answers the request; the next run restores the file that was sent.
  fs::copy_file(t_.receiver / "REPORT.ERR", t_.sender / "REPORT.ERR");
  ASSERT_EQ(run_korvex(t_.sender, {"REPORT.ERR"}).code, 0);
  for (const std::string& name : names_in(t_.sender)) {
    if (name.starts_with("REPORT.C")) fs::copy_file(t_.sender / name, t_.receiver / name);
  }
  const RunResult again = run_korvex(t_.receiver, {"REPORT"});
  EXPECT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_TRUE(read_file(t_.receiver / "REPORT.TXT") == t_.data);
}

INSTANTIATE_TEST_SUITE_P(Attacks, IntegrityAttack, ::testing::ValuesIn(ATTACKS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::e2e
