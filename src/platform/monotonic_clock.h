// The monotonic clock: time that only moves forward, from an arbitrary start, whatever the date
// and time of the machine do. Part of the platform layer; the panel paces its redraws by it.
#pragma once

#include <chrono>

namespace korvex::platform {

// The time since an arbitrary start that stays fixed while the process runs. For intervals
// only, never for dates. One reading costs a few tens of nanoseconds, without a system call
// where the system maps its clock into the process.
std::chrono::nanoseconds monotonic_now();

}  // namespace korvex::platform
