// Part files and their recovery files ("-r 10") sent through one channel model and decoded in one
// pass by the executable: transfers whose losses the recovery lines can make up come back byte for
// byte, none ever comes back wrong, every run ends in a known way; and the round trip of a loss
// beyond the recovery lines, whose request asks for fewer lines than were lost.
// KORVEX_CHANNEL_SCALE=n in the environment multiplies the number of runs for a long local run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codec/line_codec.h"
#include "e2e/decode_verdict.h"
#include "recovery/manifest.h"
#include "recovery/recovery_layout.h"
#include "support/part_file_reader.h"

namespace korvex::e2e {
namespace {

// The layout of the recovery code of a file of `size` bytes at `percent`.
recovery::RecoveryLayout layout_of(std::size_t size, int percent) {
  const auto data_lines =
      static_cast<std::int64_t>((size + recovery::SHARD_BYTES - 1) / recovery::SHARD_BYTES);
  return recovery::plan_layout(data_lines, recovery::recovery_line_count(data_lines, percent));
}

// The positions of the code that a transfer lost (data line L at L, recovery line j at
// data_lines + j), stripe by stripe.
struct StripeLosses {
  recovery::RecoveryLayout layout;
  std::vector<std::int64_t> lost;  // per stripe

  std::int64_t total() const {
    std::int64_t sum = 0;
    for (const std::int64_t n : lost) sum += n;
    return sum;
  }
  // The shards that the stripes still lack after their recovery shards are used.
  std::int64_t lacking() const {
    std::int64_t sum = 0;
    for (std::int64_t s = 0; s < layout.stripes; ++s) {
      const std::int64_t recovery_shards = recovery::stripe_shape(layout, s).recovery_shards;
      sum += std::max<std::int64_t>(0, lost[static_cast<std::size_t>(s)] - recovery_shards);
    }
    return sum;
  }
};

StripeLosses stripe_losses(const recovery::RecoveryLayout& layout,
                           const std::set<std::int64_t>& positions) {
  StripeLosses losses{layout, std::vector<std::int64_t>(static_cast<std::size_t>(layout.stripes))};
  for (const std::int64_t position : positions) {
    ++losses.lost[static_cast<std::size_t>(recovery::place_of(layout, position).stripe)];
  }
  return losses;
}

// The sequence value of a text line that read_part read as a data line.
std::uint16_t text_sequence(const support::ReadLine& line) {
  std::string text = line.raw;
  return codec::decode_line(codec::LineMode::TEXT, reinterpret_cast<std::uint8_t*>(text.data()));
}

// The positions that the channel took from `sample`, counted as a receiver might lose them at
// worst: every line altered or lost, every line of a file whose header did not arrive, and every
// recovery line when no recovery file brought its header and both manifest lines. The decoder
// repairs most altered lines and finds many lines without their part's header, so many of these
// come back. `record.arrived` lists the parts, then the recovery files.
std::set<std::int64_t> lost_positions(const Sample& sample, const ChannelRecord& record,
                                      const recovery::RecoveryLayout& layout) {
  std::set<std::int64_t> lost;
  std::int64_t recovery_lines = 0;
  bool manifest = false;
  for (std::size_t f = 0; f < record.arrived.size(); ++f) {
    const bool is_recovery = f >= sample.parts.size();
    const Part& file =
        is_recovery ? sample.recovery.parts()[f - sample.parts.size()] : sample.parts.parts()[f];
    const support::ReadPart read = support::read_part(file.bytes());
    EXPECT_TRUE(read.well_formed) << file.name << ": " << read.fault;
    const std::vector<bool>& arrived = record.arrived[f];
    // The manifest lines follow the header of a recovery file, and stand again before its
    // trailer: each copy counts when both its lines arrived.
    std::array<int, 2> manifest_lines{};
    for (std::size_t k = 0; k < read.lines.size(); ++k) {
      const bool line_arrived = arrived[0] && arrived[k + 1];  // file line k + 1
      const std::size_t from_end = read.lines.size() - k;
      const bool first_copy = k < recovery::MANIFEST_LINES;
      if (is_recovery && (first_copy || from_end <= recovery::MANIFEST_LINES)) {
        const std::size_t m = first_copy ? k : recovery::MANIFEST_LINES - from_end;
        EXPECT_EQ(text_sequence(read.lines[k]), recovery::PARAMETERS_SEQUENCE + m) << file.name;
        if (line_arrived) ++manifest_lines[first_copy ? 0 : 1];
        continue;
      }
      const std::int64_t position =
          (is_recovery ? layout.data_lines : 0) + read.header.first_line + read.lines[k].sequence;
      if (is_recovery) ++recovery_lines;
      if (!line_arrived) lost.insert(position);
    }
    for (const int copy : manifest_lines) manifest = manifest || copy == recovery::MANIFEST_LINES;
  }
  EXPECT_EQ(recovery_lines, layout.recovery_lines);
  if (!manifest) {
    for (std::int64_t p = layout.data_lines; p < layout.positions(); ++p) lost.insert(p);
  }
  return lost;
}

// Answers the request file in `dir` as the originator does, beside the data file and its parts in
// `origin`, and puts the correction parts beside the received files, without the request.
void answer_request(const fs::path& origin, const fs::path& dir) {
  fs::copy_file(dir / "REPORT.ERR", origin / "REPORT.ERR", fs::copy_options::overwrite_existing);
  const RunResult answer = run_korvex(origin, {"REPORT.ERR"}, options_for(RunMode::IN_PROCESS));
  EXPECT_EQ(answer.code, 0) << answer.err;
  for (const std::string& name : names_in(origin)) {
    if (name.starts_with("REPORT.C")) fs::copy_file(origin / name, dir / name);
  }
  fs::remove(dir / "REPORT.ERR");
}

struct RateCase {
  const char* name;
  ChannelRates rates;
  std::uint64_t seed;
};

TEST(RecoveryChannelTest, TransfersWithinTheRecoveryLinesComeBackInOnePass) {
  constexpr int PERCENT = 10;
  const RateCase cases[] = {{"light", LIGHT_CHANNEL, 11}, {"medium", MEDIUM_CHANNEL, 12}};
  const int runs = channel_runs(40);
  support::TempDir scratch;
  const fs::path source = scratch.subdirectory("src");
  int lossy_within = 0;  // runs within the recovery lines that lost positions
  for (const RateCase& c : cases) {
    Rng rng(c.seed);
    std::map<Outcome, int> counts;
    std::map<Outcome, int> answered;  // the second rounds, after a request was answered
    int within = 0, restored = 0, restored_within = 0, alone = 0, alone_within = 0;
    for (int run = 0; run < runs; ++run) {
      const std::uint64_t seed = rng.next();
      Rng file_rng(seed);
      const auto size = static_cast<std::size_t>(file_rng.between(1, 60000));
      const auto lines_per_part = static_cast<int>(file_rng.between(10, 80));
      const Sample sample =
          encode_sample(source, file_rng, size, lines_per_part, {"-r", std::to_string(PERCENT)});
      const recovery::RecoveryLayout layout = layout_of(size, PERCENT);
      Sequence files = sample.parts;
      files.parts().insert(files.parts().end(), sample.recovery.parts().begin(),
                           sample.recovery.parts().end());
      Channel channel(seed);
      const ChannelRecord record = channel.mixed(files.parts(), c.rates);
      const StripeLosses losses = stripe_losses(layout, lost_positions(sample, record, layout));
      // Without REPORT.L01 or its header the decode does not begin.
      const bool in_scope = !record.first_part_lost && !record.first_header_hit;
      const bool within_capacity = in_scope && losses.lacking() == 0;

      const fs::path dir = scratch.fresh_subdirectory("run");
      files.write(dir);
      std::vector<std::string> names = names_in(dir);
      std::string detail;
      const Outcome outcome = decode_and_judge(dir, sample.data, RunMode::EXECUTABLE, detail);
      if (outcome == Outcome::RESTORED) names.push_back("REPORT.TXT");
      if (outcome == Outcome::REQUESTED) names.push_back("REPORT.ERR");
      std::sort(names.begin(), names.end());

      // The same parts decoded alone.
      const fs::path parts_alone = scratch.fresh_subdirectory("alone");
      Sequence parts;
      std::copy_if(files.parts().begin(), files.parts().end(), std::back_inserter(parts.parts()),
                   [](const Part& file) { return file.name.starts_with("REPORT.L"); });
      parts.write(parts_alone);
      std::string alone_detail;
      const Outcome alone_outcome =
          decode_and_judge(parts_alone, sample.data, RunMode::EXECUTABLE, alone_detail);

      const std::string where =
          std::string(c.name) + " seed " + std::to_string(seed) + ": " + std::to_string(size) +
          " bytes at -s " + std::to_string(lines_per_part) + ", " +
          std::to_string(record.char_hits) + " characters, " +
          std::to_string(record.stretches_lost) + " stretches lost, " +
          std::to_string(record.parts_lost) + " files lost; " + std::to_string(losses.total()) +
          " positions lost at worst, " + std::to_string(losses.lacking()) +
          " beyond the recovery lines -> " + outcome_name(outcome) + " (alone " +
          outcome_name(alone_outcome) + ")\n" + detail;
      EXPECT_EQ(names_in(dir), names) << where;
      EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"alone", "run", "src"}));
      switch (outcome) {
        case Outcome::RESTORED:
        case Outcome::REQUESTED:
        case Outcome::DIGEST_MISMATCH:
          break;
        case Outcome::NO_HEADER:
          EXPECT_TRUE(record.first_header_hit) << where;
          break;
        case Outcome::NOT_FOUND:  // REPORT.L01 lost
          EXPECT_TRUE(record.first_part_lost) << where;
          break;
        case Outcome::FOOLED:
        case Outcome::TOO_MANY_GAPS:
        case Outcome::OTHER:
          ADD_FAILURE() << where;
      }
      // Recovery files never cost a transfer that its parts restore alone.
      if (alone_outcome == Outcome::RESTORED) {
        EXPECT_EQ(outcome, Outcome::RESTORED) << where;
      }
      if (within_capacity && outcome != Outcome::RESTORED) {
        std::printf("not restored within the recovery lines: %s", where.c_str());
      }
      // The request asks only for what the recovery lines cannot make up: its answer, decoded
      // with the parts and recovery files as they arrived, completes the file; or, where lines
      // were taken in wrongly, the digest refuses it.
      if (outcome == Outcome::REQUESTED) {
        answer_request(source, dir);
        std::string second_detail;
        const Outcome second =
            decode_and_judge(dir, sample.data, RunMode::EXECUTABLE, second_detail);
        ++answered[second];
        EXPECT_TRUE(second == Outcome::RESTORED || second == Outcome::DIGEST_MISMATCH)
            << where << "answered -> " << outcome_name(second) << "\n"
            << second_detail;
        if (second != Outcome::RESTORED) {
          std::printf("answered request not restored: %s", where.c_str());
        }
      }

      ++counts[outcome];
      within += within_capacity;
      lossy_within += within_capacity && losses.total() > 0;
      restored += outcome == Outcome::RESTORED;
      restored_within += within_capacity && outcome == Outcome::RESTORED;
      alone += alone_outcome == Outcome::RESTORED;
      alone_within += within_capacity && alone_outcome == Outcome::RESTORED;
    }
    std::printf(
        "recovery channel '%s': %d runs, %d within the recovery lines; with -r %d restored in one "
        "pass %d of %d within (%.1f%%), %d of %d in all (%.1f%%); parts alone restored %d of %d "
        "within, %d of %d in all; with -r %d:",
        c.name, runs, within, PERCENT, restored_within, within,
        within == 0 ? 0.0 : 100.0 * restored_within / within, restored, runs,
        100.0 * restored / runs, alone_within, within, alone, runs, PERCENT);
    for (const auto& [outcome, n] : counts) std::printf("  %s %d", outcome_name(outcome), n);
    std::printf("; requests answered:");
    for (const auto& [outcome, n] : answered) std::printf("  %s %d", outcome_name(outcome), n);
    std::printf("\n");
    EXPECT_GE(restored_within * 100, within * 95) << c.name;
  }
  // Else the channel never tried the recovery lines.
  EXPECT_GT(lossy_within, 0);
}

// The state of the file digest that the row below the panel ends in: "verified", "not checked",
// ...; empty without the row.
std::string digest_state(const std::string& out) {
  const std::size_t row = out.find("\n Recovery Lines ....");
  const std::size_t end = out.find('\n', row + 1);
  const std::size_t at = out.find("File Digest", row);
  if (row == std::string::npos || end == std::string::npos || at > end) return "";
  const std::size_t state = out.find_first_not_of(" .", at + std::strlen("File Digest"));
  return out.substr(state, end - state);
}

// A loss beyond the recovery lines: the request asks only for what the recovery lines cannot
// make up, its answer is taken in beside them, and the file comes back.
struct BeyondCase {
  int percent;
  std::vector<int> lost_parts;  // of six parts of 100 lines
};

TEST(RecoveryRoundTripTest, ARequestBeyondTheRecoveryLinesAsksForFewerLinesThanWereLost) {
  for (const BeyondCase& c : {BeyondCase{5, {2, 3}}, BeyondCase{10, {2, 5}}}) {
    SCOPED_TRACE("-r " + std::to_string(c.percent) + ", parts " + std::to_string(c.lost_parts[0]) +
                 " and " + std::to_string(c.lost_parts[1]) + " lost");
    support::TempDir scratch;
    const fs::path origin = scratch.subdirectory("origin");
    const fs::path receiver = scratch.subdirectory("receiver");
    const std::string data = sample_bytes(40000, 31);  // 556 lines
    write_file(origin / "REPORT.TXT", data);
    set_mtime(origin / "REPORT.TXT", sample_time());
    const RunResult encoded =
        run_korvex(origin, {"REPORT.TXT", "-s", "100", "-r", std::to_string(c.percent)});
    ASSERT_EQ(encoded.code, 0) << encoded.err;

    const recovery::RecoveryLayout layout = layout_of(data.size(), c.percent);
    std::set<std::int64_t> lost;
    std::set<std::string> lost_names;
    for (const int part : c.lost_parts) {
      char name[16];
      std::snprintf(name, sizeof name, "REPORT.L%02X", part);
      lost_names.insert(name);
      for (std::int64_t line = (part - 1) * 100; line < std::min<std::int64_t>(part * 100, 556);
           ++line) {
        lost.insert(line);
      }
    }
    for (const std::string& name : names_in(origin)) {
      if (name != "REPORT.TXT" && !lost_names.contains(name)) {
        fs::copy_file(origin / name, receiver / name);
      }
    }
    const StripeLosses losses = stripe_losses(layout, lost);
    ASSERT_GT(losses.lacking(), 0);

    const RunResult first = run_korvex(receiver, {"REPORT.L01"});
    EXPECT_EQ(first.code, 1) << first.err;
    EXPECT_FALSE(fs::exists(receiver / "REPORT.TXT"));
    EXPECT_EQ(digest_state(first.out), "not checked") << first.out;
    const std::vector<support::Range> ranges =
        support::requested_ranges(read_file(receiver / "REPORT.ERR"));
    std::int64_t asked = 0;
    for (const support::Range& range : ranges) {
      asked += range.last - range.first + 1;
      for (std::int64_t line = range.first; line <= range.last; ++line) {
        EXPECT_TRUE(lost.contains(line)) << "line " << line << " is asked for, not lost";
      }
    }
    EXPECT_GE(asked, losses.lacking());
    EXPECT_LT(asked, static_cast<std::int64_t>(lost.size()));

    // The originator answers the request; the correction parts join the parts and recovery files.
    answer_request(origin, receiver);
    ASSERT_TRUE(fs::exists(receiver / "REPORT.C01"));
    const RunResult second = run_korvex(receiver, {"REPORT.C01"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(read_file(receiver / "REPORT.TXT"), data);
    EXPECT_EQ(digest_state(second.out), "verified") << second.out;
  }
}

}  // namespace
}  // namespace korvex::e2e
