// The eight statistics counters of a decoding run, and the hook through which the panel sees them.
// The repairs and the decoder's readers count here; the panel observes without repair knowing it.
#pragma once

#include <array>
#include <cstdint>

namespace korvex::repair {

// In the order of their screen labels.
enum class Counter : std::uint8_t {
  LINE_CORRUPTIONS,        // "Line Corruptions"
  LINES_SKIPPED,           // "Lines Skipped"
  LINE_REPETITIONS,        // "Line Repetitions"
  MISSING_BYTES_INSERTED,  // "Missing Bytes Inserted"
  DUPLICATE_BYTES,         // "Duplicate Bytes"
  RANDOM_BYTES_REMOVED,    // "Random Bytes Remvd"
  BIT_ERRORS_CORRECTED,    // "Bit Errors Corrected"
  BIT_ERRORS_UNCORRECTED,  // "Bit Errors Uncorr."
};
inline constexpr int COUNTER_COUNT = 8;

// Told of every change, so a screen can show counters in place. All calls come from one thread.
class RepairObserver {
 public:
  virtual ~RepairObserver() = default;
  virtual void counter_changed(Counter counter, std::uint16_t value) = 0;
  // The long search for a missing byte starts (true) or ends (false).
  virtual void missing_byte_search(bool started) = 0;
};

// Owned by the run; the counters are unsigned 16-bit and wrap as such.
struct Counters {
  std::array<std::uint16_t, COUNTER_COUNT> values{};
  RepairObserver* observer = nullptr;

  std::uint16_t operator[](Counter c) const { return values[static_cast<int>(c)]; }
};

inline void bump_counter(Counters& counters, Counter counter) {
  std::uint16_t& value = counters.values[static_cast<int>(counter)];
  ++value;
  if (counters.observer != nullptr) counters.observer->counter_changed(counter, value);
}

}  // namespace korvex::repair
