// The sequencer: turns the lines of one source's parts, as they arrive, into lines in the order of
// their numbers, with repetitions dropped and jumps held back until a second line confirms them.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>

#include "decoder/line_source.h"
#include "repair/counters.h"

namespace korvex::decoder {

// Where the lines of a source come from: the line sources of its parts, one after the other.
// `next_line` reads the next line into `line`; after a TRAILER or END_OF_FILE the feed has gone on
// to the next part (or found none), and says so in the line's `next`. The sequencer is built for
// its feed, so that the reading of a line costs no call through an interface.
template <class Feed>
concept LineFeed = requires(Feed& feed, LineBuffer& line, ReadMode mode) {
  { feed.next_line(line, mode) } -> std::same_as<SourceLine>;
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
  UNCONFIRMED,        // a line without check characters that its place does not confirm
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
    case ReaderEvent::UNCONFIRMED:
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
  template <LineFeed Feed>
  std::int64_t deliver(std::int64_t wanted, Feed& feed, repair::Counters& counters);

  const LineSlot& current_slot() const { return slots_[current_]; }
  ReaderState state() const { return state_; }
  // The lines without check characters delivered so far: each one followed the line before.
  std::int64_t unchecked_taken() const { return unchecked_taken_; }

 private:
  // The line in sequence before the newest, and the line accepted last.
  struct Marks {
    std::int64_t previous;
    std::int64_t newest;
  };

  void move(ReaderEvent event) { state_ = next_state(state_, event); }
  // A call that begins with a line read ahead: the number it delivers at once, if it does.
  std::optional<std::int64_t> deliver_ahead(std::int64_t wanted, Marks marks);
  // Where the next line is read to reach `wanted`, and how; none when the sequence has reached it
  // or the source has ended.
  LineBuffer* next_buffer(std::int64_t wanted, Marks& marks, ReadMode& mode);
  // What the line just read does to the sequence.
  void take(SourceLine line, ReadMode mode, Marks& marks, repair::Counters& counters);
  void take_in_sequence(std::int64_t number, Marks& marks, repair::Counters& counters);
  void take_probed(std::int64_t number, Marks& marks, repair::Counters& counters);
  void part_ended(NextPart next);
  // The probe buffer's line, numbered `number`, into the current slot.
  void keep_probe(std::int64_t number);
  // The number a call delivers once the sequence has reached `wanted` (or the source ended).
  std::int64_t finish(std::int64_t wanted, Marks marks);

  std::array<LineSlot, 2> slots_;
  int current_ = 0;
  ReaderState state_ = ReaderState::ENDED;
  LineBuffer probe_{};
  std::int64_t unchecked_taken_ = 0;
};

template <LineFeed Feed>
std::int64_t Sequencer::deliver(std::int64_t wanted, Feed& feed, repair::Counters& counters) {
  if (state_ == ReaderState::ENDED) return -1;
  Marks marks{slots_[current_].line_number, slots_[current_].line_number};
  if (state_ == ReaderState::AHEAD) {
    if (const std::optional<std::int64_t> ahead = deliver_ahead(wanted, marks)) return *ahead;
  }
  ReadMode mode;
  while (LineBuffer* line = next_buffer(wanted, marks, mode)) {
    take(feed.next_line(*line, mode), mode, marks, counters);
  }
  return finish(wanted, marks);
}

inline LineBuffer* Sequencer::next_buffer(std::int64_t wanted, Marks& marks, ReadMode& mode) {
  const bool in_sequence = state_ == ReaderState::FOLLOWING || state_ == ReaderState::REFILLING;
  if ((in_sequence && marks.newest >= wanted) || state_ == ReaderState::ENDED) return nullptr;
  if (state_ == ReaderState::FOLLOWING) {
    marks.previous = marks.newest;
    current_ ^= 1;
  }
  move(ReaderEvent::SLOT_CHOSEN);
  // Lines in sequence go straight into a slot, doubtful ones into the probe buffer.
  mode = state_ == ReaderState::FOLLOWING ? ReadMode::IN_SEQUENCE : ReadMode::PROBING;
  return mode == ReadMode::IN_SEQUENCE ? &slots_[current_].buffer : &probe_;
}

inline void Sequencer::take(SourceLine line, ReadMode mode, Marks& marks,
                            repair::Counters& counters) {
  switch (line.kind) {
    case LineKind::UNUSABLE:
      move(ReaderEvent::UNUSABLE);
      break;
    case LineKind::MANIFEST:
      move(ReaderEvent::MANIFEST);
      break;
    case LineKind::TRAILER:
      move(ReaderEvent::TRAILER);
      part_ended(line.next);
      break;
    case LineKind::END_OF_FILE:
      move(ReaderEvent::END_OF_FILE);
      part_ended(line.next);
      break;
    case LineKind::UNCHECKED:
      // Nothing but the line before tells such a line sound: it must follow it.
      if (line.number != marks.previous + 1) {
        move(ReaderEvent::UNCONFIRMED);
        break;
      }
      ++unchecked_taken_;
      [[fallthrough]];
    case LineKind::DATA:
      if (mode == ReadMode::IN_SEQUENCE) {
        take_in_sequence(line.number, marks, counters);
      } else {
        take_probed(line.number, marks, counters);
      }
      break;
    case LineKind::HEADER:
      // The part sequence has made it the part's end or nothing.
      move(ReaderEvent::UNUSABLE);
      break;
  }
}

inline void Sequencer::take_in_sequence(std::int64_t number, Marks& marks,
                                        repair::Counters& counters) {
  marks.newest = number;
  if (number == marks.previous + 1) {
    slots_[current_].line_number = number;
    move(ReaderEvent::FOLLOWS);
  } else if (number > marks.previous + 1) {
    // The line stays in its slot until a second line confirms it.
    slots_[current_].line_number = number;
    move(ReaderEvent::JUMPS);
  } else {
    // The next line read overwrites it.
    bump_counter(counters, repair::Counter::LINE_REPETITIONS);
    move(ReaderEvent::REPEATS);
  }
}

}  // namespace korvex::decoder
