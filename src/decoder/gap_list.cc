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

}  // namespace korvex::decoder
