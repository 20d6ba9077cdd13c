// The free memory of the machine, from which the driver sizes the stream buffers, and the reserve
// that lets a run that runs out of memory still end in order.
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <utility>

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

// MemAvailable in bytes, or none when /proc/meminfo is missing or lacks the line.
std::optional<std::uint64_t> meminfo_available() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> bytes;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / 1024;
      bytes = kib < limit ? kib * 1024 : std::numeric_limits<std::uint64_t>::max();
      break;
    }
  }
  std::fclose(meminfo);
  return bytes;
}

}  // namespace

bool hold_memory_reserve() {
  if (reserve == nullptr) reserve = std::malloc(RESERVE_BYTES);
  if (reserve == nullptr) return false;
  std::set_new_handler(release_reserve_and_fail);
  return true;
}

std::uint32_t free_memory() {
  if (const auto bytes = meminfo_available()) return saturate(*bytes);
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
  const std::uint64_t ram = info.freeram;
  return saturate(ram > MAX_REPORTED / unit ? MAX_REPORTED : ram * unit);
}

ZeroedBlock::ZeroedBlock(std::size_t size) : size_(size) {
  if (size == 0) return;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  // Only advice: where the system gives no huge pages the block is as good, only slower to fill.
  madvise(mapped, size, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(mapped);
}

ZeroedBlock::~ZeroedBlock() {
  if (data_ != nullptr) munmap(data_, size_);
}

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace korvex::platform
