// Joining the gaps of a run into the ranges a request file can hold.
#include "decoder/gap_list.h"

#include <algorithm>
#include <cstddef>

namespace korvex::decoder {

std::vector<Gap> within_ranges(std::span<const Gap> ranges, std::size_t limit) {
  if (ranges.size() <= limit) return {ranges.begin(), ranges.end()};
  std::vector<std::int64_t> distances(ranges.size() - 1);
  for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
    distances[i] = std::int64_t{ranges[i + 1].first} - ranges[i].last;
  }
  // The `bridges` shortest distances are bridged: all below the threshold, and as many of those
  // at it, from the first on, as are still wanted.
  const std::size_t bridges = ranges.size() - limit;
  std::vector<std::int64_t> sorted = distances;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(bridges - 1), sorted.end());
  const std::int64_t threshold = sorted[bridges - 1];
  std::size_t at_threshold =
      bridges - std::size_t(std::count_if(distances.begin(), distances.end(),
                                          [&](std::int64_t d) { return d < threshold; }));
  std::vector<Gap> joined{ranges.front()};
  for (std::size_t i = 0; i + 1 < ranges.size(); ++i) {
    bool bridge = distances[i] < threshold;
    if (!bridge && distances[i] == threshold && at_threshold > 0) {
      bridge = true;
      --at_threshold;
    }
    if (bridge) {
      joined.back().last = ranges[i + 1].last;
    } else {
      joined.push_back(ranges[i + 1]);
    }
  }
  return joined;
}

PartsMissing parts_missing(std::span<const Gap> gaps, std::int64_t lines_per_part,
                           std::int64_t last_line) {
  PartsMissing parts;
  if (lines_per_part <= 0) return parts;
  for (const Gap& gap : gaps) {
    const std::int64_t last = std::min<std::int64_t>(gap.last, last_line);
    for (std::int64_t part = gap.first / lines_per_part; part * lines_per_part <= last; ++part) {
      const int number = static_cast<int>(part + 1);
      if (parts.touched.empty() || parts.touched.back() != number) parts.touched.push_back(number);
      // Whole when the gap covers the part's first line to its last (or the file's).
      const std::int64_t first_line = part * lines_per_part;
      const std::int64_t last_of_part = std::min(first_line + lines_per_part - 1, last_line);
      if (gap.first <= first_line && last >= last_of_part) parts.whole.push_back(number);
    }
  }
  return parts;
}

std::int64_t lines_in(std::span<const Gap> gaps) {
  std::int64_t lines = 0;
  for (const Gap& gap : gaps) lines += std::int64_t{gap.last} - gap.first + 1;
  return lines;
}

}  // namespace korvex::decoder
