// The recovery lines of a data file and its digest, computed while the file is read once from
// its first line to its last: every data line adds its share to the recovery shards of its stripe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recovery/file_digest.h"
#include "recovery/recovery_layout.h"
#include "recovery/stripe_code.h"

namespace korvex::recovery {

// The two halves, the digest and the recovery shards, are independent of each other: each may be
// fed on a thread of its own (BackgroundEncoder). What each needs is made at its first line, or
// before when asked, on the thread that feeds it: libcrypto loaded (on Linux) and the digest
// started (about 3 ms), the codes and the recovery shards (about 1.5 ms for 10 MB).
class RecoveryEncoder {
 public:
  // For a data file of `file_size` bytes laid out as `layout` (a planned layout of
  // ceil(file_size / SHARD_BYTES) data lines).
  RecoveryEncoder(const RecoveryLayout& layout, std::int64_t file_size);

  // Adds the next `count` data lines, from `first_line` on, SHARD_BYTES each at `blocks` (the
  // last line of the file completed with zero bytes), to both halves. Lines are added in order,
  // each once.
  void add_lines(std::int64_t first_line, const std::uint8_t* blocks, std::int64_t count);
  // The same for one half.
  void add_to_digest(std::int64_t first_line, const std::uint8_t* blocks, std::int64_t count);
  void add_to_recovery(std::int64_t first_line, const std::uint8_t* blocks, std::int64_t count);
  // Makes now what each half makes at its first line (the digest started, the codes), for a
  // thread that has time before the lines come.
  void prepare_digest();
  void prepare_recovery();

  // After the last data line: the recovery lines in order, recovery line j at j * SHARD_BYTES,
  // and the digest of the file's bytes (false when the system's library could not compute it).
  std::span<const std::uint8_t> recovery_lines() const { return recovery_; }
  bool finish_digest(FileDigest& digest);
  // Whether the digest failed (or cannot start) for lack of memory rather than for a library
  // that is not there.
  bool digest_out_of_memory() const { return !digest_.ok() && digest_.out_of_memory(); }

  const RecoveryLayout& layout() const { return layout_; }

 private:
  // Consecutive stripes of one shape, first to end - 1, and the code they share.
  struct StripeRun {
    std::int64_t first;
    std::int64_t end;
    std::size_t code;
  };

  RecoveryLayout layout_;
  std::int64_t file_size_;
  std::int64_t next_digest_line_ = 0;
  std::int64_t next_recovery_line_ = 0;
  std::vector<std::uint8_t> recovery_;
  // The shapes of the stripes change at most twice from stripe 0 to the last (where the data
  // positions and where all positions run out a row earlier): at most three runs and codes.
  std::vector<StripeCode> codes_;
  std::vector<StripeRun> runs_;
  std::vector<std::uint8_t*> targets_;  // the recovery shards of the stripes at hand
  Sha256 digest_;
};

}  // namespace korvex::recovery
