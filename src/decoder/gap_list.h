// The gap list of a decoding run: the ranges of line numbers that no source could deliver.
// The run records them in ascending order; the request file asks for them again.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "parts/request_layout.h"

namespace korvex::decoder {

inline constexpr int MAX_GAPS = parts::MAX_RANGES;  // gaps recorded before the run gives up

struct Gap {
  std::int32_t first = 0;
  std::int32_t last = 0;
  bool operator==(const Gap&) const = default;
};

// Up to MAX_GAPS gaps, plus the one that a run without any decoded line appends at its end.
struct GapList {
  std::array<Gap, MAX_GAPS + 1> entries{};
  std::uint16_t count = 0;

  bool full() const { return count >= MAX_GAPS; }
  // Appends without the limit test; the one extra entry is the only room beyond MAX_GAPS.
  void append(Gap gap) {
    if (count < entries.size()) entries[count++] = gap;
  }
  std::span<const Gap> gaps() const { return {entries.data(), count}; }
};

}  // namespace korvex::decoder
