// A seeded, reproducible model of the mailbox channel over the lines of part files: single
// character damage at random places, and the mixed damage of a bad path (stretches lost or sent
// twice, mail headers, dropped CRs, lost files), with a record of what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/part_sequence.h"
#include "support/sample_data.h"

namespace korvex::support {

// Damage rates of a mixed channel, each per line (or per part file, where said).
struct ChannelRates {
  double char_damage = 0;    // one character damage of a random kind
  double stretch_lost = 0;   // a stretch of 1 to 12 lines starts missing here
  double stretch_twice = 0;  // a stretch of 1 to 12 lines arrives twice
  double mail_headers = 0;   // per part: 1 to 8 junk lines before the header
  double lf_only = 0;        // per part: CR LF turned into LF
  double part_lost = 0;      // per part: the whole file lost
};

// The mixed channels of the tests: light and medium damage (the rates of a mailbox path on a bad
// day), and heavy damage that few transfers survive whole.
inline constexpr ChannelRates LIGHT_CHANNEL{0.01, 0.003, 0.003, 0.3, 0.3, 0.0};
inline constexpr ChannelRates MEDIUM_CHANNEL{0.05, 0.01, 0.01, 0.5, 0.5, 0.05};
inline constexpr ChannelRates HEAVY_CHANNEL{0.25, 0.04, 0.04, 1.0, 0.5, 0.15};

// What a mixed channel did to a sequence, for the verdict on the run.
struct ChannelRecord {
  int char_hits = 0;
  int stretches_lost = 0;
  int stretches_twice = 0;
  int parts_lost = 0;
  int damaged_lines = 0;          // lines lost, damaged or junk
  bool first_header_hit = false;  // the header of part 1 lost, damaged or pushed out of reach
  bool first_part_lost = false;
  // [file][line] of the files as sent: the line reached the receiver unchanged, at least once
  // (a header only where the header search reaches it).
  std::vector<std::vector<bool>> arrived;
};

// True when `header` stands among the first lines that the header search reads; a longer line
// is read in pieces of HEADER_READ_LIMIT characters (line end included), each counting as a line.
bool header_in_reach(const std::vector<std::string>& lines, const std::string& header);

// True when `byte` in column `column` of `line` would end the line there: a line feed, or a
// carriage return that comes to stand right before the line end.
bool splits_line(const std::string& line, std::size_t column, unsigned byte);

// The channel: every random choice comes from its seed.
class Channel {
 public:
  explicit Channel(std::uint64_t seed) : rng_(seed) {}
  Rng& rng() { return rng_; }

  // A random character damage of `kind` at a random column of `line` (before its line end).
  // Altered characters never become a line end, which would split the line or cut it short,
  // and no line end is added.
  CharHit random_hit(CharDamage kind, const std::string& line);

  // Damages `parts` at the given rates and says what it did. Lines that arrive keep their data
  // line numbers; junk and second copies have none.
  ChannelRecord mixed(std::vector<Part>& parts, const ChannelRates& rates);

  // A line of a mail header or other text that travels before a part (with its "\n"): never 77
  // or 80 characters long.
  std::string junk_line();

 private:
  Rng rng_;
};

// Times a long run may scale counts by: KORVEX_CHANNEL_SCALE in the environment, at least 1.
int channel_scale();

// The runs of a channel test that makes `runs` in the release build: times channel_scale(), and
// a quarter of them (at least one) in a build with the sanitizers, whose runs of the executable
// take many times as long.
int channel_runs(int runs);

}  // namespace korvex::support
