// A ring of three blocks between the part writer and the recovery thread: the writer fills the
// next free one, the thread adds the oldest full one, each waiting only when the ring is full or
// empty. One lock, held only to move the indices, never while lines are copied or encoded.
#include "recovery/background_encoder.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/background_thread.h"

namespace korvex::recovery {

BackgroundEncoder::BackgroundEncoder(RecoveryEncoder& encoder) : encoder_(encoder) {
  for (Slot& slot : slots_) {
    slot.lines = std::make_unique<std::uint8_t[]>(std::size_t{SLOT_LINES} * SHARD_BYTES);
  }
  try {
    thread_ = platform::start_background_thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: add_lines adds at once.
  }
}

BackgroundEncoder::~BackgroundEncoder() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundEncoder::add_lines(std::int64_t first_line, const std::uint8_t* blocks,
                                  std::int64_t count) {
  if (!thread_.joinable()) {
    encoder_.add_lines(first_line, blocks, count);
    return;
  }
  while (count > 0) {
    const std::int64_t taken = std::min(count, SLOT_LINES);
    int index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return filled_ < SLOTS; });
      index = next_to_fill_;
      next_to_fill_ = (next_to_fill_ + 1) % SLOTS;
    }
    // The slot is the caller's until it is counted as filled.
    Slot& slot = slots_[std::size_t(index)];
    slot.first_line = first_line;
    slot.count = taken;
    std::memcpy(slot.lines.get(), blocks, std::size_t(taken) * SHARD_BYTES);
    {
      std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    first_line += taken;
    blocks += taken * SHARD_BYTES;
    count -= taken;
  }
}

void BackgroundEncoder::finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundEncoder::run() {
  for (;;) {
    int index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || filled_ > 0 || ending_; });
      if (stopping_ || filled_ == 0) return;  // stopped, or ending with every slot added
      index = next_to_add_;
    }
    const Slot& slot = slots_[std::size_t(index)];
    encoder_.add_lines(slot.first_line, slot.lines.get(), slot.count);
    {
      std::lock_guard lock(mutex_);
      next_to_add_ = (next_to_add_ + 1) % SLOTS;
      --filled_;
    }
    changed_.notify_all();
  }
}

}  // namespace korvex::recovery
