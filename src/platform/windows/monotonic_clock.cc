// Readings of the monotonic clock through the performance counter, which never fails on the
// systems the program runs on (Windows XP and later).
#include "platform/monotonic_clock.h"

#include <windows.h>

namespace korvex::platform {

namespace {

// Counts a second; fixed at boot.
std::int64_t counter_frequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

}  // namespace

std::chrono::nanoseconds monotonic_now() {
  static const std::int64_t frequency = counter_frequency();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so that the product cannot overflow.
  const std::int64_t seconds = now.QuadPart / frequency;
  const std::int64_t rest = now.QuadPart % frequency;
  return std::chrono::seconds(seconds) + std::chrono::nanoseconds(rest * 1'000'000'000 / frequency);
}

}  // namespace korvex::platform
