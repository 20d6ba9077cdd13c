// The recovery encode beside the part writer: the lines that the writer reads are handed to a
// thread of their own, which adds them to a RecoveryEncoder while the writer writes the parts.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "recovery/recovery_encoder.h"

namespace korvex::recovery {

// Hands blocks of data lines to `encoder` on a background thread, in the order they come. The
// SHA-256 and the recovery shards of a 10 MB file take about a third of the time of writing its
// parts; beside the writer they cost little more than the copy of the lines. Where no thread can
// be started, the lines are added at once, on the caller's thread.
class BackgroundEncoder {
 public:
  explicit BackgroundEncoder(RecoveryEncoder& encoder);
  // Stops the thread; lines handed over and not yet added are dropped (the run is ending).
  ~BackgroundEncoder();
  BackgroundEncoder(const BackgroundEncoder&) = delete;
  BackgroundEncoder& operator=(const BackgroundEncoder&) = delete;

  // As RecoveryEncoder::add_lines. The lines are copied; waits while every block of the hand-over
  // is still full.
  void add_lines(std::int64_t first_line, const std::uint8_t* blocks, std::int64_t count);

  // Returns once every line handed over has been added to the encoder, and ends the thread.
  void finish();

 private:
  // Blocks of lines in hand-over, filled by the caller and emptied by the thread in turn.
  static constexpr int SLOTS = 3;
  static constexpr std::int64_t SLOT_LINES = 1024;
  struct Slot {
    std::int64_t first_line = 0;
    std::int64_t count = 0;
    std::unique_ptr<std::uint8_t[]> lines;
  };

  void run();

  RecoveryEncoder& encoder_;
  std::array<Slot, SLOTS> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int filled_ = 0;  // slots full, from next_to_add_ on
  int next_to_fill_ = 0;
  int next_to_add_ = 0;
  bool ending_ = false;    // no more lines come: the thread ends when the slots are empty
  bool stopping_ = false;  // the thread ends at once
  std::thread thread_;
};

}  // namespace korvex::recovery
