// The free memory of the machine, from which the driver sizes the stream buffers, and the reserve
// that lets a run that runs out of memory still end in order.
#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "platform/system_calls.h"

namespace korvex::platform {

namespace {

constexpr std::uint64_t MAX_REPORTED = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t RESERVE_BYTES = 64 * 1024;

// A new-handler takes no argument, so the block it gives back has to be reachable from static
// storage; it is set once at start and only ever released.
void* reserve = nullptr;

void release_reserve_and_fail() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

std::uint32_t saturate(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(bytes < MAX_REPORTED ? bytes : MAX_REPORTED);
}

}  // namespace

bool hold_memory_reserve() {
  if (reserve == nullptr) reserve = std::malloc(RESERVE_BYTES);
  if (reserve == nullptr) return false;
  std::set_new_handler(release_reserve_and_fail);
  return true;
}

std::uint32_t free_memory() {
  const std::optional<std::uint64_t> bytes = system::available_memory();
  return bytes ? saturate(*bytes) : 0;
}

ZeroedBlock::ZeroedBlock(std::size_t size) : size_(size) {
  if (size == 0) return;
  data_ = static_cast<std::uint8_t*>(system::map_zeroed(size));
  if (data_ == nullptr) throw std::bad_alloc();
}

ZeroedBlock::~ZeroedBlock() {
  if (data_ != nullptr) system::unmap_zeroed(data_, size_);
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) system::unmap_zeroed(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace korvex::platform
