// The gap list of a decoding run: the ranges of line numbers that no source could deliver.
// The run records them in ascending order; the request file asks for them again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "parts/request_layout.h"

namespace korvex::decoder {

inline constexpr int MAX_GAPS = parts::MAX_RANGES;  // gaps a request file can ask for

struct Gap {
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool operator==(const Gap&) const = default;
};

// The gaps in ascending order, all of them: only the request is held to MAX_GAPS ranges
// (within_ranges).
struct GapList {
  std::vector<Gap> entries;

  void append(Gap gap) { entries.push_back(gap); }
  std::span<const Gap> gaps() const { return entries; }
  // The count as the panel's cell shows it.
  std::uint16_t shown_count() const {
    return static_cast<std::uint16_t>(std::min<std::size_t>(entries.size(), UINT16_MAX));
  }
};

// The parts (numbered from 1, each of `lines_per_part` lines of the file's lines 0 to
// `last_line`) that hold a line of `gaps`, and those of them that hold nothing else.
struct PartsMissing {
  std::vector<int> touched;
  std::vector<int> whole;
};
PartsMissing parts_missing(std::span<const Gap> gaps, std::int64_t lines_per_part,
                           std::int64_t last_line);

// The lines that `gaps` hold.
std::int64_t lines_in(std::span<const Gap> gaps);

// `ranges` (ascending) joined across the shortest distances between them until at most `limit`
// are left: a request then asks again for some lines that arrived rather than hold more ranges
// than its format can. Of equal distances the first ones are bridged.
std::vector<Gap> within_ranges(std::span<const Gap> ranges, std::size_t limit);

}  // namespace korvex::decoder
