// A sample transfer encoded by korvex in a directory, and the verdict on a decoding run of what
// the channel left of it; with the test kit's part-sequence model, channel and program runner
// under the names the whole-program tests use.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "support/channel.h"
#include "support/part_sequence.h"
#include "support/program_run.h"
#include "support/sample_data.h"
#include "support/temp_dir.h"

namespace korvex::e2e {

namespace fs = std::filesystem;

using support::ALL_CHAR_DAMAGES;
using support::apply_hit;
using support::can_star;
using support::Channel;
using support::channel_runs;
using support::channel_scale;
using support::ChannelRates;
using support::ChannelRecord;
using support::CharDamage;
using support::CharHit;
using support::damage_name;
using support::HEAVY_CHANNEL;
using support::LIGHT_CHANNEL;
using support::MEDIUM_CHANNEL;
using support::mtime_of;
using support::names_in;
using support::options_for;
using support::Part;
using support::read_file;
using support::Rng;
using support::run_korvex;
using support::RunMode;
using support::RunOptions;
using support::RunResult;
using support::sample_bytes;
using support::sample_time;
using support::Sequence;
using support::set_mtime;
using support::split_lines;
using support::start_korvex;
using support::StartedRun;
using support::write_file;

// The text characters of a text line (header, trailer, request lines).
inline std::string text_of(const std::string& line) {
  return line.size() >= codec::CONTENT_COLUMNS
             ? line.substr(codec::PAYLOAD_COLUMN, codec::PAYLOAD_BYTES)
             : std::string();
}

// REPORT.TXT encoded into parts (and, with "-r", recovery files) in a directory.
struct Sample {
  std::string data;
  int lines_per_part = 0;
  Sequence parts;     // REPORT.L01, ...
  Sequence recovery;  // REPORT.R01, ...: none without "-r" among `extra_args`
};

// REPORT.TXT of `size` bytes from `rng`, dated sample_time, encoded in `dir` (emptied first) at
// `lines_per_part` with `extra_args` after the "-s" option.
inline Sample encode_sample(const fs::path& dir, Rng& rng, std::size_t size, int lines_per_part,
                            const std::vector<std::string>& extra_args = {}) {
  Sample sample;
  sample.data = sample_bytes(rng, size);
  sample.lines_per_part = lines_per_part;
  for (const std::string& name : names_in(dir)) fs::remove(dir / name);
  write_file(dir / "REPORT.TXT", sample.data);
  set_mtime(dir / "REPORT.TXT", sample_time());
  std::vector<std::string> args = {"REPORT.TXT", "-s", std::to_string(lines_per_part)};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  const RunResult run = run_korvex(dir, args, options_for(RunMode::IN_PROCESS));
  EXPECT_EQ(run.code, 0) << run.err;
  sample.parts = Sequence::load(dir, "REPORT", 'L');
  sample.recovery = Sequence::load(dir, "REPORT", 'R');
  return sample;
}

// How a decoding run ended.
enum class Outcome {
  RESTORED,
  FOOLED,  // exit 0 with other bytes than were sent
  REQUESTED,
  NO_HEADER,
  NOT_FOUND,
  TOO_MANY_GAPS,
  DIGEST_MISMATCH,  // the restored bytes differ from the manifest's SHA-256: nothing written
  OTHER,
};

inline const char* outcome_name(Outcome outcome) {
  constexpr const char* NAMES[] = {"restored",  "fooled",        "requested",       "no header",
                                   "not found", "too many gaps", "digest mismatch", "other"};
  return NAMES[static_cast<int>(outcome)];
}

// Decodes REPORT.L01, ... in `dir` and judges the run against `data`; `detail` gets the exit and
// standard error for a failure's message.
inline Outcome decode_and_judge(const fs::path& dir, const std::string& data, RunMode mode,
                                std::string& detail) {
  const RunResult run = run_korvex(dir, {"REPORT"}, options_for(mode));
  const bool has_data = fs::exists(dir / "REPORT.TXT");
  const bool has_request = fs::exists(dir / "REPORT.ERR");
  detail = "exit " + std::to_string(run.code) + " signal " + std::to_string(run.signal) +
           (run.timed_out ? " timed out" : "") + "\n" + run.err;
  if (run.sanitizer_report()) return Outcome::OTHER;
  for (const std::string& name : names_in(dir)) {
    if (name[0] == '.') return Outcome::OTHER;  // a temporary file left behind
  }
  if (run.code == 0 && has_data && !has_request &&
      run.out.find("   File 'REPORT.TXT' restored. No unrecoverable errors found.") !=
          std::string::npos) {
    return read_file(dir / "REPORT.TXT") == data ? Outcome::RESTORED : Outcome::FOOLED;
  }
  if (run.code == 1 && !has_data && has_request &&
      run.err.find("\n'REPORT.TXT'  is not complete yet:  ") != std::string::npos) {
    return Outcome::REQUESTED;
  }
  if (!has_data && !has_request) {
    if (run.code == 6) return Outcome::NO_HEADER;
    if (run.code == 3) return Outcome::NOT_FOUND;
    if (run.code == 9) return Outcome::TOO_MANY_GAPS;
    if (run.code == 17) return Outcome::DIGEST_MISMATCH;
  }
  return Outcome::OTHER;
}

}  // namespace korvex::e2e
