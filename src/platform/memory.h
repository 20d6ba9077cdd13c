// The free memory of the machine, from which the driver sizes the stream buffers.
// Part of the platform layer: the only place that asks the system how much memory is free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvex::platform {

// The free memory of the machine in bytes (MemAvailable), saturated to 32 bits.
std::uint32_t free_memory();

// Sets a block of memory aside and installs a new-handler that gives it back and throws
// std::bad_alloc on the first allocation that fails, so that the exception itself, and the run's
// orderly end, still find memory when the process has reached its limit. False when not even the
// block can be had. Call once, first thing in main.
bool hold_memory_reserve();

// A large block of zero bytes, mapped from the system rather than taken from the heap and
// cleared: its pages are zero when first touched, and it asks for huge pages, so that a block of
// megabytes costs a few faults instead of one per 4 KB page. Throws std::bad_alloc when the
// system has no room for it.
class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(std::size_t size);
  ~ZeroedBlock();
  ZeroedBlock(ZeroedBlock&& other) noexcept;
  ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;

  std::span<std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace korvex::platform
