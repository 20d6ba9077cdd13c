// The free memory of the machine, from which the driver sizes the stream buffers.
// Part of the platform layer: the only place that asks the system how much memory is free.
#pragma once

#include <cstdint>

namespace korvex::platform {

// The free memory of the machine in bytes (MemAvailable), saturated to 32 bits.
std::uint32_t free_memory();

}  // namespace korvex::platform
