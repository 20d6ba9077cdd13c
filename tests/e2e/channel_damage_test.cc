// Part files sent through the channel model and decoded by korvex in fresh directories: every
// single-character damage is repaired or a known exception (judged by the plain search over every
// repair candidate), and mixed damage never ends a run in anything but an exact file, a request
// file or a documented refusal; no run ends with exit 0 and other bytes than were sent.
// KORVEX_CHANNEL_SCALE=n in the environment multiplies the number of runs for a long local run.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "e2e/decode_verdict.h"

namespace korvex::e2e {
namespace {

// Why a single damage escapes the plain repair of its line's length, which knows neither check
// characters nor blanks; all but a chance match are put right by the further repairs.
enum class Escape {
  NONE,          // the repair restores the line: the file must come back exactly
  CHECK_CHAR,    // a check character damaged: put right from the content's check
  LOST_BLANK,    // a lost blank of a header or trailer text: put back in text mode
  CHANCE_MATCH,  // another insertion or removal, tried earlier, fits the check by chance
  HEADER_LATER,  // a later part's header beyond the plain repair
  HEADER_FIRST,  // the first part's header beyond the plain repair
};
constexpr std::array<const char*, 6> ESCAPE_NAMES = {
    "none", "check character", "lost blank", "chance match", "later header", "first header"};

// Where a line stands in its part file.
enum class LineRole { HEADER, DATA, TRAILER, END };

LineRole role_of(const Part& part, std::size_t index) {
  if (index == 0) return LineRole::HEADER;
  // The lines that korvex writes are LINE_LENGTH long; the end lines are shorter.
  if (part.lines[index].size() != codec::LINE_LENGTH) return LineRole::END;
  if (part.lines[index].compare(codec::PAYLOAD_COLUMN, 10, " KORVEX --") == 0) {
    return LineRole::TRAILER;
  }
  return LineRole::DATA;
}

// A candidate line of LINE_LENGTH characters in a buffer, as the line check reads it.
using Candidate = std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>;

std::string text_of(const Candidate& line) {
  return std::string(reinterpret_cast<const char*>(line.data()), codec::LINE_LENGTH);
}

// What the three repairs, as their rules are written, make of `damaged` (a line with its "\n"),
// found by the plain search over every candidate of its length, each tried in the order of the
// rule and checked against the line's check characters; the line itself when none matches.
// Independent of the repairs' own searches, which these expectations judge.
std::string plainly_repaired(const std::string& damaged) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(damaged.data());
  Candidate line{};
  if (damaged.size() == codec::MISSING_LINE_LENGTH) {
    // A lost character: positions 75 down to 0, at each the alphabet in ascending digit order.
    for (int at = codec::CONTENT_COLUMNS - 1; at >= 0; --at) {
      std::memcpy(line.data(), bytes, at);
      std::memcpy(line.data() + at + 1, bytes + at, damaged.size() - at);
      for (const std::uint8_t c : codec::ALPHABET) {
        line[at] = c;
        if (codec::matches_check(line.data())) return text_of(line);
      }
    }
  } else if (damaged.size() == codec::EXTRA_LINE_LENGTH) {
    // An extra character: the first column of every run of equal characters, ascending, then
    // every column ascending.
    const int last = codec::EXTRA_LINE_LENGTH - 2;  // the column before the newline
    auto removed_matches = [&](int at) {
      std::memcpy(line.data(), bytes, at);
      std::memcpy(line.data() + at, bytes + at + 1, damaged.size() - at - 1);
      return codec::matches_check(line.data());
    };
    for (int at = 0; at < last; ++at) {
      const bool run_start =
          damaged[at] == damaged[at + 1] && (at == 0 || damaged[at - 1] != damaged[at]);
      if (run_start && removed_matches(at)) return text_of(line);
    }
    for (int at = 0; at <= last; ++at) {
      if (removed_matches(at)) return text_of(line);
    }
  } else if (damaged.size() == codec::LINE_LENGTH) {
    // An altered character: any mask on any of the content columns (the table lists them all).
    std::memcpy(line.data(), bytes, damaged.size());
    if (codec::matches_check(line.data())) return damaged;
    for (int at = 0; at < codec::CONTENT_COLUMNS; ++at) {
      for (int mask = 1; mask <= 255; ++mask) {
        line[at] = static_cast<std::uint8_t>(bytes[at] ^ mask);
        if (codec::matches_check(line.data())) return text_of(line);
      }
      line[at] = bytes[at];
    }
  }
  return damaged;
}

// True when the header search takes `line` as a header: of the length of a line, with or
// without its check characters, and its lead group giving the header's sequence value.
bool readable_header(const std::string& line) {
  if (line.size() != codec::LINE_LENGTH && line.size() != codec::SHORT_LINE_LENGTH) return false;
  std::uint8_t buffer[codec::LINE_BUFFER_SIZE] = {};
  std::memcpy(buffer, line.data(), line.size());
  return codec::decode_line(codec::LineMode::TEXT, buffer) == codec::HEADER_SEQUENCE;
}

// Sorts one damage by what the plain repair of its line length makes of it.
Escape classify(const std::string& sent, const std::string& damaged, const CharHit& hit,
                LineRole role) {
  // The header search takes a header as read; only one that is not is repaired.
  if (role == LineRole::HEADER && readable_header(damaged)) return Escape::NONE;
  if (role == LineRole::END) return Escape::NONE;
  const std::string repaired = plainly_repaired(damaged);
  const bool content_intact =
      repaired.compare(0, codec::CONTENT_COLUMNS, sent, 0, codec::CONTENT_COLUMNS) == 0;
  if (repaired.size() == sent.size() && content_intact) return Escape::NONE;
  if (role == LineRole::HEADER && !readable_header(repaired)) {
    return hit.part == 0 ? Escape::HEADER_FIRST : Escape::HEADER_LATER;
  }
  if (hit.kind == CharDamage::LOST && !codec::in_alphabet(sent[hit.column])) {
    return Escape::LOST_BLANK;
  }
  if (hit.column >= codec::CHECK_COLUMN) return Escape::CHECK_CHAR;
  return Escape::CHANCE_MATCH;
}

// Picks a line that `kind` can damage: any header, data or trailer line, or, for STARRED, any
// line that starts with "-" or "/".
std::pair<std::size_t, std::size_t> pick_line(Rng& rng, const std::vector<Part>& parts,
                                              CharDamage kind) {
  for (;;) {
    const std::size_t p = rng.below(parts.size());
    const std::size_t i = rng.below(parts[p].lines.size());
    const LineRole role = role_of(parts[p], i);
    if (kind == CharDamage::STARRED ? can_star(parts[p].lines[i]) : role != LineRole::END) {
      return {p, i};
    }
  }
}

TEST(ChannelSingleDamageTest, EveryOneCharacterDamageIsRepairedOrAKnownException) {
  const int runs = 2000 * channel_scale();
  support::TempDir scratch;
  const fs::path source = scratch.subdirectory("src");
  Rng rng(20230506);
  std::vector<Sample> samples;
  for (int s = 0; s < 8; ++s) {
    samples.push_back(encode_sample(source, rng, static_cast<std::size_t>(rng.between(1, 5000)),
                                    static_cast<int>(rng.between(10, 40))));
  }

  // counts[kind][escape][outcome]
  std::map<CharDamage, std::map<Escape, std::map<Outcome, int>>> counts;
  std::map<CharDamage, std::array<int, 2>> body;  // lines but headers: runs, restored
  for (int trial = 0; trial < runs; ++trial) {
    const Sample& sample = samples[static_cast<std::size_t>(trial) % samples.size()];
    const CharDamage kind = ALL_CHAR_DAMAGES[trial % 5];
    Channel channel(static_cast<std::uint64_t>(trial) * 7919 + 1);
    Sequence sequence = sample.parts;
    std::vector<Part>& parts = sequence.parts();
    const auto [p, i] = pick_line(channel.rng(), parts, kind);
    CharHit hit = channel.random_hit(kind, parts[p].lines[i]);
    hit.part = p;
    hit.line = i;
    const std::string sent = parts[p].lines[i];
    const LineRole role = role_of(parts[p], i);
    apply_hit(parts[p].lines[i], hit);
    const Escape escape = classify(sent, parts[p].lines[i], hit, role);
    // Dropped CRs travel with any damage.
    if (channel.rng().chance(0.25)) parts[p].crlf = false;

    fs::path dir = scratch.fresh_subdirectory("run");
    sequence.write(dir);
    std::string detail;
    const Outcome outcome = decode_and_judge(dir, sample.data, RunMode::IN_PROCESS, detail);
    ++counts[kind][escape][outcome];
    if (role != LineRole::HEADER) {
      ++body[kind][0];
      if (outcome == Outcome::RESTORED) ++body[kind][1];
    }
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"run", "src"}));

    const std::string where =
        "trial " + std::to_string(trial) + ": " + damage_name(kind) + " part " +
        std::to_string(p + 1) + " line " + std::to_string(i) + " column " +
        std::to_string(hit.column) + " value " + std::to_string(hit.value) + " (" +
        ESCAPE_NAMES[static_cast<int>(escape)] + ") -> " + outcome_name(outcome) + "\n" + detail;
    if (escape == Escape::CHANCE_MATCH) {
      // Never other bytes than were sent: a wrong repair must end in a request.
      EXPECT_TRUE(outcome == Outcome::RESTORED || outcome == Outcome::REQUESTED) << where;
    } else {
      EXPECT_EQ(outcome, Outcome::RESTORED) << where;
    }
  }

  std::printf("single-character damage, %d runs:\n", runs);
  for (const auto& [kind, by_escape] : counts) {
    int total = 0, restored = 0;
    std::string line;
    for (const auto& [escape, by_outcome] : by_escape) {
      for (const auto& [outcome, n] : by_outcome) {
        total += n;
        if (outcome == Outcome::RESTORED) restored += n;
        if (escape != Escape::NONE) {
          line += std::string("  ") + ESCAPE_NAMES[static_cast<int>(escape)] + "->" +
                  outcome_name(outcome) + " " + std::to_string(n);
        }
      }
    }
    std::printf("  %-8s %5d runs, %5d restored (%.1f%%); lines but headers %d of %d (%.2f%%)%s\n",
                damage_name(kind), total, restored, 100.0 * restored / total, body[kind][1],
                body[kind][0], 100.0 * body[kind][1] / body[kind][0], line.c_str());
  }
  // The chance matches of a lost character stay rare (about 1 in 250 far from the line's end).
  int lost_total = 0, lost_chance = 0;
  for (const auto& [escape, by_outcome] : counts[CharDamage::LOST]) {
    for (const auto& [outcome, n] : by_outcome) {
      lost_total += n;
      if (escape == Escape::CHANCE_MATCH) lost_chance += n;
    }
  }
  EXPECT_LE(lost_chance * 50, lost_total);
}

// Mixed damage at three rates, each run through the executable itself.
struct MixedCase {
  const char* name;
  ChannelRates rates;
  int runs;
  std::uint64_t seed;
};
void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class ChannelMixedDamageTest : public ::testing::TestWithParam<MixedCase> {};

TEST_P(ChannelMixedDamageTest, RunsEndRestoredRequestedOrRefused) {
  const MixedCase& c = GetParam();
  const int runs = c.runs * channel_scale();
  support::TempDir scratch;
  const fs::path source = scratch.subdirectory("src");
  Rng rng(c.seed);
  std::map<Outcome, int> counts;
  long characters = 0, stretches = 0, parts_lost = 0;
  for (int run = 0; run < runs; ++run) {
    const std::uint64_t seed = rng.next();
    Rng file_rng(seed);
    const Sample sample =
        encode_sample(source, file_rng, static_cast<std::size_t>(file_rng.between(1, 20000)),
                      static_cast<int>(file_rng.between(10, 80)));
    Sequence parts = sample.parts;
    Channel channel(seed);
    const ChannelRecord record = channel.mixed(parts.parts(), c.rates);
    characters += record.char_hits;
    stretches += record.stretches_lost + record.stretches_twice;
    parts_lost += record.parts_lost;
    const fs::path dir = scratch.fresh_subdirectory("run");
    parts.write(dir);
    std::string detail;
    const Outcome outcome = decode_and_judge(dir, sample.data, RunMode::EXECUTABLE, detail);
    ++counts[outcome];
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"run", "src"}));
    const std::string where = std::string(c.name) + " seed " + std::to_string(seed) + ": " +
                              std::to_string(record.char_hits) + " characters, " +
                              std::to_string(record.stretches_lost) + " stretches lost, " +
                              std::to_string(record.parts_lost) + " parts lost -> " +
                              outcome_name(outcome) + "\n" + detail;
    switch (outcome) {
      case Outcome::RESTORED:
      case Outcome::REQUESTED:
        break;
      case Outcome::NO_HEADER:
        EXPECT_TRUE(record.first_header_hit) << where;
        break;
      case Outcome::NOT_FOUND:  // REPORT.L01 lost
        EXPECT_TRUE(record.first_part_lost) << where;
        break;
      case Outcome::TOO_MANY_GAPS:    // a request joins its gaps
      case Outcome::FOOLED:           // exit 0 with other bytes than were sent
      case Outcome::DIGEST_MISMATCH:  // no manifest without recovery files
      case Outcome::OTHER:
        ADD_FAILURE() << where;
    }
  }
  std::printf("mixed damage '%s', %d runs:", c.name, runs);
  for (const auto& [outcome, n] : counts) std::printf("  %s %d", outcome_name(outcome), n);
  std::printf("  (%ld characters damaged, %ld stretches lost or repeated, %ld parts lost)\n",
              characters, stretches, parts_lost);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChannelMixedDamageTest,
                         ::testing::Values(MixedCase{"light", LIGHT_CHANNEL, 40, 1},
                                           MixedCase{"medium", MEDIUM_CHANNEL, 40, 2},
                                           MixedCase{"heavy", HEAVY_CHANNEL, 40, 3}),
                         [](const ::testing::TestParamInfo<MixedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvex::e2e
