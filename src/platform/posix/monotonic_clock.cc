// Readings of the monotonic clock through clock_gettime, which never fails for this clock on
// the systems the program runs on.
#include "platform/monotonic_clock.h"

#include <time.h>

namespace korvex::platform {

std::chrono::nanoseconds monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace korvex::platform
