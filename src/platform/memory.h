// The free memory of the machine, from which the driver sizes the stream buffers.
// Part of the platform layer: the only place that asks the system how much memory is free.
#pragma once

#include <cstdint>

namespace korvex::platform {

// The free memory of the machine in bytes (MemAvailable), saturated to 32 bits.
std::uint32_t free_memory();

// Sets a block of memory aside and installs a new-handler that gives it back and throws
// std::bad_alloc on the first allocation that fails, so that the exception itself, and the run's
// orderly end, still find memory when the process has reached its limit. False when not even the
// block can be had. Call once, first thing in main.
bool hold_memory_reserve();

}  // namespace korvex::platform
