// The recovery encode beside the part writer: the lines that the writer reads are handed to two
// threads, which add them to a RecoveryEncoder's digest and recovery shards while the writer
// writes the parts.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "recovery/recovery_encoder.h"

namespace korvex::recovery {

// Hands blocks of data lines to `encoder` on background threads, in the order they come: one
// thread computes the SHA-256, the other the recovery shards. For a 10 MB file these take 7 and
// 5 ms, half the time of writing its parts; beside the writer they cost less. Where the threads
// cannot be started, and for small files, the lines are added at once, on the caller's thread.
// A thread that runs out of memory stops both; the caller's next room() or finish() throws the
// std::bad_alloc on its own thread, so that the run ends as any run out of memory does.
class BackgroundEncoder {
 public:
  explicit BackgroundEncoder(RecoveryEncoder& encoder);
  // Stops the threads; lines handed over and not yet added are dropped (the run is ending).
  ~BackgroundEncoder();
  BackgroundEncoder(const BackgroundEncoder&) = delete;
  BackgroundEncoder& operator=(const BackgroundEncoder&) = delete;

  // Room for the next `count` data lines (1 to SLOT_LINES), SHARD_BYTES each, for the caller to
  // read them into and then to announce with lines_written. The room is the caller's, and stays
  // as the caller leaves it, until the next call of room() or finish(): the caller may go on
  // reading the lines there after announcing them. Waits while every block of the hand-over is
  // still in use.
  std::uint8_t* room(std::int64_t count);
  // The `count` lines from `first_line` on stand in the room given last (lines in order, each
  // once, as RecoveryEncoder::add_lines takes them).
  void lines_written(std::int64_t first_line, std::int64_t count);
  // As RecoveryEncoder::add_lines: the lines are copied into room.
  void add_lines(std::int64_t first_line, const std::uint8_t* blocks, std::int64_t count);

  // The most lines one room holds.
  static constexpr std::int64_t SLOT_LINES = 8192;
  // Files of more data lines than this are encoded on the threads.
  static constexpr std::int64_t THREADED_LINES = 4 * SLOT_LINES;

  // Returns once every line handed over has been added to the encoder, and ends the threads.
  void finish();

 private:
  enum Half { DIGEST, RECOVERY, HALVES };

  // Blocks of lines in hand-over: the caller fills block n % SLOTS as its n-th, in as many rooms
  // as it takes, and it is free again when both threads have added it.
  static constexpr int SLOTS = 4;
  struct Slot {
    std::int64_t first_line = 0;
    std::int64_t count = 0;
    std::unique_ptr<std::uint8_t[]> lines;
  };

  void run(Half half);
  void add_blocks(Half half);  // run()'s work
  void hand_over();            // the open block counts as filled
  void stop();
  // Throws std::bad_alloc when a thread ran out of memory; call with the lock held.
  void throw_if_failed() const;

  RecoveryEncoder& encoder_;
  std::array<Slot, SLOTS> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t filled_ = 0;                   // blocks filled so far
  bool open_ = false;                         // block filled_ % SLOTS is being filled by the caller
  std::array<std::int64_t, HALVES> added_{};  // blocks each thread has added so far
  bool ending_ = false;    // no more lines come: a thread ends when it has added every block
  bool stopping_ = false;  // the threads end at once
  bool failed_ = false;    // a thread ran out of memory: the threads end, the caller's run too
  std::array<std::thread, HALVES> threads_;
  bool background_ = false;               // both threads run
  std::unique_ptr<std::uint8_t[]> room_;  // without the threads: the one room, added at once
};

}  // namespace korvex::recovery
