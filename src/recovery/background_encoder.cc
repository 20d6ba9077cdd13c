// A ring of four blocks between the part writer and the two recovery threads: the writer fills
// the next block once both threads are done with what it held, each thread adds the blocks in
// turn. The part writer reads the file into the blocks themselves, so nothing is copied. One
// lock, held only to move the counts, never while lines are read or encoded. A block holds 8192
// lines (590 KB): a 10 MB file is handed over in 17 blocks, and waking a thread, which costs tens
// of microseconds on a virtual machine, happens as rarely.
#include "recovery/background_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/background_thread.h"

namespace korvex::recovery {

BackgroundEncoder::BackgroundEncoder(RecoveryEncoder& encoder) : encoder_(encoder) {
  // A file of a few blocks is encoded on the caller's thread: for it the threads would cost more
  // (starting them, the blocks' memory) than they take off the part writer.
  if (encoder.layout().data_lines <= THREADED_LINES) return;
  for (Slot& slot : slots_) {
    slot.lines =
        std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{SLOT_LINES} * SHARD_BYTES);
  }
  try {
    threads_[DIGEST] = platform::start_background_thread([this] { run(DIGEST); });
    threads_[RECOVERY] = platform::start_background_thread([this] { run(RECOVERY); });
    background_ = true;
  } catch (const std::system_error&) {
    stop();  // the one that started, if any; add_lines then adds at once
  }
}

BackgroundEncoder::~BackgroundEncoder() { stop(); }

void BackgroundEncoder::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

std::uint8_t* BackgroundEncoder::room(std::int64_t count) {
  if (!background_) {
    if (!room_) {
      room_ = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{SLOT_LINES} * SHARD_BYTES);
    }
    return room_.get();
  }
  if (open_ && slots_[std::size_t(filled_ % SLOTS)].count + count > SLOT_LINES) hand_over();
  if (!open_) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
      return failed_ || filled_ - std::min(added_[DIGEST], added_[RECOVERY]) < SLOTS;
    });
    throw_if_failed();
    open_ = true;
    slots_[std::size_t(filled_ % SLOTS)].count = 0;
  }
  // The open block is the caller's until it is counted as filled.
  Slot& slot = slots_[std::size_t(filled_ % SLOTS)];
  return slot.lines.get() + slot.count * SHARD_BYTES;
}

void BackgroundEncoder::lines_written(std::int64_t first_line, std::int64_t count) {
  if (!background_) {
    encoder_.add_lines(first_line, room_.get(), count);
    return;
  }
  Slot& slot = slots_[std::size_t(filled_ % SLOTS)];
  if (slot.count == 0) slot.first_line = first_line;
  slot.count += count;
}

void BackgroundEncoder::add_lines(std::int64_t first_line, const std::uint8_t* blocks,
                                  std::int64_t count) {
  while (count > 0) {
    const std::int64_t taken = std::min(count, SLOT_LINES);
    std::memcpy(room(taken), blocks, std::size_t(taken) * SHARD_BYTES);
    lines_written(first_line, taken);
    first_line += taken;
    blocks += taken * SHARD_BYTES;
    count -= taken;
  }
}

void BackgroundEncoder::hand_over() {
  {
    std::lock_guard lock(mutex_);
    ++filled_;
    open_ = false;
  }
  changed_.notify_all();
}

void BackgroundEncoder::finish() {
  if (!background_) return;
  if (open_ && slots_[std::size_t(filled_ % SLOTS)].count > 0) hand_over();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  background_ = false;
  std::lock_guard lock(mutex_);
  throw_if_failed();
}

void BackgroundEncoder::throw_if_failed() const {
  if (failed_) throw std::bad_alloc();
}

void BackgroundEncoder::run(Half half) {
  // An exception must not leave a thread: it would end the process without a word, and leave
  // the run's files behind. A lack of memory stops both threads and is the caller's to report.
  try {
    add_blocks(half);
  } catch (const std::bad_alloc&) {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
      stopping_ = true;
    }
    changed_.notify_all();
  }
}

void BackgroundEncoder::add_blocks(Half half) {
  // What the half needs is made while the first block is being filled (unless the caller made it
  // before).
  if (half == DIGEST) {
    encoder_.prepare_digest();
  } else {
    encoder_.prepare_recovery();
  }
  for (;;) {
    std::int64_t number = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || ending_ || added_[half] < filled_; });
      if (stopping_ || added_[half] == filled_) return;  // stopped, or ending with all added
      number = added_[half];
    }
    const Slot& slot = slots_[std::size_t(number % SLOTS)];
    if (half == DIGEST) {
      encoder_.add_to_digest(slot.first_line, slot.lines.get(), slot.count);
    } else {
      encoder_.add_to_recovery(slot.first_line, slot.lines.get(), slot.count);
    }
    {
      std::lock_guard lock(mutex_);
      added_[half] = number + 1;
    }
    changed_.notify_all();
  }
}

}  // namespace korvex::recovery
