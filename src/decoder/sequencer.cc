// Putting one source's lines in order: a line in sequence goes straight into a slot, a line of
// doubtful place waits in the probe buffer, and one line of look-ahead spares seeking back.
#include "decoder/sequencer.h"

#include <algorithm>

#include "codec/line_format.h"

namespace korvex::decoder {

using repair::Counter;

void Sequencer::start(NextPart first) {
  for (LineSlot& slot : slots_) slot.line_number = -1;
  current_ = 0;
  switch (first) {
    case NextPart::NONE_LEFT:
      state_ = ReaderState::ENDED;
      break;
    case NextPart::OPENED:
      state_ = ReaderState::PROBING;
      break;
    case NextPart::OPENED_FIRST:
      // The first part of a sequence is present: its first line needs no second one.
      state_ = ReaderState::REFILLING;
      break;
  }
}

std::optional<std::int64_t> Sequencer::deliver_ahead(std::int64_t wanted, Marks marks) {
  // The line read ahead in the last call may be the one wanted now.
  if (marks.previous >= wanted) return marks.previous;
  if (marks.previous == wanted - 1) {
    move(ReaderEvent::AHEAD_TAKEN);
    current_ ^= 1;
    return slots_[current_].line_number;
  }
  move(ReaderEvent::AHEAD_PASSED);
  return std::nullopt;
}

std::int64_t Sequencer::finish(std::int64_t wanted, Marks marks) {
  if (state_ == ReaderState::ENDED) return -1;
  if (marks.newest > wanted && marks.previous >= wanted) {
    // The wanted line is the one before the newest: deliver it and keep the newest for later.
    move(ReaderEvent::READ_AHEAD);
    current_ ^= 1;
    return marks.previous;
  }
  // The newest is the wanted line, or (only when a header put the source in sequence in the
  // middle of its parts, with nothing in sequence before) the first line it can deliver.
  return marks.newest;
}

void Sequencer::take_probed(std::int64_t number, Marks& marks, repair::Counters& counters) {
  if (number == marks.previous + 1) {
    // It continues the interrupted sequence; a line kept after a jump is skipped.
    marks.newest = number;
    keep_probe(number);
    bump_counter(counters, Counter::LINES_SKIPPED);
    move(ReaderEvent::CONTINUES);
  } else if (number == marks.newest + 1) {
    // It confirms the kept line: two consecutive lines begin a new sequence.
    marks.previous = marks.newest;
    marks.newest = number;
    current_ ^= 1;
    keep_probe(number);
    move(ReaderEvent::CONFIRMS);
  } else if (number <= marks.previous) {
    bump_counter(counters, Counter::LINE_REPETITIONS);
    move(ReaderEvent::REPEATS);
  } else {
    // It becomes the kept line in place of the one kept before.
    marks.newest = number;
    current_ ^= 1;
    keep_probe(number);
    bump_counter(counters, Counter::LINES_SKIPPED);
    move(ReaderEvent::REPLACES_KEPT);
  }
}

void Sequencer::part_ended(NextPart next) {
  if (next == NextPart::NONE_LEFT) {
    move(ReaderEvent::NO_PART_LEFT);
  } else if (next == NextPart::OPENED_FIRST) {
    move(ReaderEvent::FIRST_PART_OPENED);
  }
}

void Sequencer::keep_probe(std::int64_t number) {
  LineSlot& slot = slots_[current_];
  slot.line_number = number;
  std::copy_n(probe_.begin(), codec::LINE_LENGTH, slot.buffer.begin());
}

}  // namespace korvex::decoder
