// The sequencer: turns the lines of one source's parts, as they arrive, into lines in the order of
// their numbers, with repetitions dropped and jumps held back until a second line confirms them.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/line_source.h"
#include "repair/counters.h"

namespace korvex::decoder {

// Where the lines of a source come from: the line sources of its parts, one after the other.
class LineFeed {
 public:
  virtual ~LineFeed() = default;
  // Reads the next line into `line`. After a TRAILER or END_OF_FILE the feed has gone on to the
  // next part (or found none), and says so in the line's `next`.
  virtual SourceLine next_line(LineBuffer& line, ReadMode mode) = 0;
};

// The states of a source's reader. Two line slots hold the newest line and the one before it (or
// the line read ahead); a line of doubtful place is read into the probe buffer and copied into a
// slot only when it fits the sequence.
enum class ReaderState : std::uint8_t {
  PROBING,    // out of sequence: a line is read into the probe buffer and must fit the sequence
  FOLLOWING,  // in sequence: a line is read into the slot that does not hold the newest line
  REFILLING,  // in sequence: a line is read over the current slot, whose line is not wanted
  AHEAD,      // between calls: the line delivered last is current, the line after it in the other
  ENDED,      // no part is left: every call delivers -1
};

// What moves a reader from one state to the next.
enum class ReaderEvent : std::uint8_t {
  SLOT_CHOSEN,        // a line is about to be read into a slot
  FOLLOWS,            // in sequence: the line after the newest
  JUMPS,              // in sequence: a line further on, kept until a second one confirms it
  REPEATS,            // a line at or before the line in sequence: dropped
  CONTINUES,          // out of sequence: the line after the line in sequence (the rest skipped)
  CONFIRMS,           // out of sequence: the line after the kept one; the two begin a sequence
  REPLACES_KEPT,      // out of sequence: another line further on, kept instead
  UNUSABLE,           // a line that no repair explains
  MANIFEST,           // a manifest line of a recovery file: no line of the sequence
  TRAILER,            // the part ended with its trailer
  END_OF_FILE,        // the part's file ended
  FIRST_PART_OPENED,  // the part read next is the first of its sequence
  NO_PART_LEFT,       // no part is read next
  READ_AHEAD,         // the call delivers the line before the newest and keeps the newest
  AHEAD_TAKEN,        // the line read ahead is the one wanted now
  AHEAD_PASSED,       // the line read ahead is not wanted either: reading goes on
};

// Every transition of the reader, in one place.
constexpr ReaderState next_state(ReaderState state, ReaderEvent event) {
  const bool in_sequence = state == ReaderState::FOLLOWING || state == ReaderState::REFILLING;
  switch (event) {
    case ReaderEvent::SLOT_CHOSEN:
      return state == ReaderState::REFILLING ? ReaderState::FOLLOWING : state;
    case ReaderEvent::FOLLOWS:
    case ReaderEvent::CONTINUES:
    case ReaderEvent::CONFIRMS:
    case ReaderEvent::AHEAD_TAKEN:
    case ReaderEvent::AHEAD_PASSED:
      return ReaderState::FOLLOWING;
    case ReaderEvent::JUMPS:
    case ReaderEvent::REPLACES_KEPT:
    case ReaderEvent::UNUSABLE:
    case ReaderEvent::END_OF_FILE:
      return ReaderState::PROBING;
    case ReaderEvent::REPEATS:
    case ReaderEvent::MANIFEST:
    case ReaderEvent::TRAILER:
      // The slot the line was read into is read into again.
      return in_sequence ? ReaderState::REFILLING : ReaderState::PROBING;
    case ReaderEvent::FIRST_PART_OPENED:
      return ReaderState::REFILLING;
    case ReaderEvent::NO_PART_LEFT:
      return ReaderState::ENDED;
    case ReaderEvent::READ_AHEAD:
      return ReaderState::AHEAD;
  }
  return state;
}

// A line delivered by a source: once decoded, columns 4-75 hold its 72 payload bytes.
struct LineSlot {
  LineBuffer buffer{};
  std::int64_t line_number = -1;
};

// The reader of one source. It never decides that a line is missing: it delivers the number of
// the line it can deliver next, and the run records gaps.
class Sequencer {
 public:
  // Starts with the source's first part opened (`first` says whether it is its sequence's
  // first) or none (NONE_LEFT): both slot numbers -1, slot 0 current.
  void start(NextPart first);

  // The line number the source can deliver next, at least `wanted`, or -1 when it is exhausted.
  // Unless -1, the current slot holds the decoded line of that number. `wanted` never decreases
  // from call to call; it may skip numbers. Counts "Lines Skipped" and "Line Repetitions".
  std::int64_t deliver(std::int64_t wanted, LineFeed& feed, repair::Counters& counters);

  const LineSlot& current_slot() const { return slots_[current_]; }
  ReaderState state() const { return state_; }

 private:
  // The line in sequence before the newest, and the line accepted last.
  struct Marks {
    std::int64_t previous;
    std::int64_t newest;
  };

  void move(ReaderEvent event) { state_ = next_state(state_, event); }
  // Reads lines until the sequence reaches `wanted` or the source ends.
  void read_until(std::int64_t wanted, Marks& marks, LineFeed& feed, repair::Counters& counters);
  void take_in_sequence(std::int64_t number, Marks& marks, repair::Counters& counters);
  void take_probed(std::int64_t number, Marks& marks, repair::Counters& counters);
  void part_ended(const SourceLine& line);
  // The probe buffer's line, numbered `number`, into the current slot.
  void keep_probe(std::int64_t number);

  std::array<LineSlot, 2> slots_;
  int current_ = 0;
  ReaderState state_ = ReaderState::ENDED;
  LineBuffer probe_{};
};

}  // namespace korvex::decoder
