// The sequencer transition by transition: scripted lines fed to it, the numbers it delivers for
// the lines wanted, the line each delivery stands in the current slot, its counters and states.
#include "decoder/sequencer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "repair/counters.h"

namespace korvex::decoder {
namespace {

using repair::Counter;

// One line of the script: a kind and, for a data line, its number, which is also written into
// the line's payload so that a delivery can be checked against the slot it stands in.
struct Fed {
  LineKind kind;
  std::int64_t number = -1;
  NextPart next = NextPart::OPENED;  // after a trailer or the end of a file
};

Fed data(std::int64_t number) { return {LineKind::DATA, number}; }
Fed unusable() { return {LineKind::UNUSABLE}; }
Fed manifest() { return {LineKind::MANIFEST}; }
Fed trailer(NextPart next = NextPart::OPENED) { return {LineKind::TRAILER, -1, next}; }
Fed end_of_file(NextPart next = NextPart::OPENED) { return {LineKind::END_OF_FILE, -1, next}; }

class ScriptedFeed {
 public:
  explicit ScriptedFeed(std::vector<Fed> script) : script_(script.begin(), script.end()) {}

  SourceLine next_line(LineBuffer& line, ReadMode mode) {
    modes.push_back(mode);
    // The script ended: the source's last part ends with it.
    if (script_.empty()) return {LineKind::END_OF_FILE, NextPart::NONE_LEFT, -1};
    const Fed fed = script_.front();
    script_.pop_front();
    line.fill(0);
    if (fed.kind == LineKind::DATA) write_number(line, fed.number);
    return {fed.kind, fed.next, fed.number};
  }

  static void write_number(LineBuffer& line, std::int64_t number) {
    for (int k = 0; k < 8; ++k) {
      line[codec::PAYLOAD_COLUMN + k] = static_cast<std::uint8_t>(number >> (8 * k));
    }
  }
  static std::int64_t number_in(const LineBuffer& line) {
    std::int64_t number = 0;
    for (int k = 0; k < 8; ++k) {
      number |= std::int64_t{line[codec::PAYLOAD_COLUMN + k]} << (8 * k);
    }
    return number;
  }

  std::size_t left() const { return script_.size(); }
  std::vector<ReadMode> modes;

 private:
  std::deque<Fed> script_;
};

// One call: the line wanted and the number delivered.
struct Call {
  std::int64_t wanted;
  std::int64_t delivered;
};

struct SequenceCase {
  const char* name;
  NextPart first;  // how the source began
  std::vector<Fed> script;
  std::vector<Call> calls;
  unsigned skipped = 0;
  unsigned repetitions = 0;
  ReaderState after;  // the state after the last call
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class SequencerCases : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequencerCases, DeliversTheWantedLinesFromTheirSlots) {
  const SequenceCase& c = GetParam();
  ScriptedFeed feed(c.script);
  repair::Counters counters;
  Sequencer sequencer;
  sequencer.start(c.first);
  for (const Call& call : c.calls) {
    SCOPED_TRACE("wanted " + std::to_string(call.wanted));
    const std::int64_t delivered = sequencer.deliver(call.wanted, feed, counters);
    ASSERT_EQ(delivered, call.delivered);
    if (delivered < 0) continue;
    // The number delivered is the number of the line in the current slot, and its bytes are that
    // line's: a wrong slot would hand the run another line's bytes.
    EXPECT_EQ(sequencer.current_slot().line_number, delivered);
    EXPECT_EQ(ScriptedFeed::number_in(sequencer.current_slot().buffer), delivered);
  }
  EXPECT_EQ(counters[Counter::LINES_SKIPPED], c.skipped);
  EXPECT_EQ(counters[Counter::LINE_REPETITIONS], c.repetitions);
  EXPECT_EQ(sequencer.state(), c.after);
}

constexpr NextPart FIRST = NextPart::OPENED_FIRST;
constexpr NextPart LATER = NextPart::OPENED;
constexpr NextPart NONE = NextPart::NONE_LEFT;
constexpr ReaderState FOLLOWING = ReaderState::FOLLOWING;
constexpr ReaderState AHEAD = ReaderState::AHEAD;
constexpr ReaderState ENDED = ReaderState::ENDED;

// The run asks for each line in turn unless a case says otherwise.
const SequenceCase CASES[] = {
    {"CleanSequenceLineByLine",
     FIRST,
     {data(0), data(1), data(2)},
     {{0, 0}, {1, 1}, {2, 2}},
     0,
     0,
     FOLLOWING},
    // Reading line 2 breaks the sequence, line 3 restores it, and the call that wanted the lost
    // line 1 delivers line 2, keeping line 3 read ahead; the run records the gap 1 to 1.
    {"OneLostLineIsDeliveredAsTheLineAfterIt",
     FIRST,
     {data(0), data(2), data(3), data(4)},
     {{0, 0}, {1, 2}, {2, 2}, {3, 3}, {4, 4}},
     0,
     0,
     FOLLOWING},
    {"LineReadAheadStaysUntilWanted",
     FIRST,
     {data(0), data(2), data(3)},
     {{0, 0}, {1, 2}},
     0,
     0,
     AHEAD},
    // A foreign line pointing far ahead is kept until line 1 arrives and overwrites it.
    {"ForeignLineFarAheadIsSkipped",
     FIRST,
     {data(0), data(900), data(1), data(2)},
     {{0, 0}, {1, 1}, {2, 2}},
     1,
     0,
     FOLLOWING},
    {"RepeatedLineIsDropped",
     FIRST,
     {data(0), data(1), data(1), data(2)},
     {{0, 0}, {1, 1}, {2, 2}},
     0,
     1,
     FOLLOWING},
    // The line after the unusable one follows the line before it: the unusable one was skipped.
    {"UnusableLineCountsAsSkippedWhenTheNextFollows",
     FIRST,
     {data(0), unusable(), data(1), data(2)},
     {{0, 0}, {1, 1}, {2, 2}},
     1,
     0,
     FOLLOWING},
    // Out of sequence a repetition is dropped as well.
    {"RepetitionWhileOutOfSequenceIsDropped",
     FIRST,
     {data(0), data(1), unusable(), data(0), data(2)},
     {{0, 0}, {1, 1}, {2, 2}},
     1,
     1,
     FOLLOWING},
    // After a jump a second far line replaces the kept one; the line that then follows the
    // interrupted sequence skips it.
    {"SecondForeignLineReplacesTheKeptOne",
     FIRST,
     {data(0), data(500), data(700), data(1)},
     {{0, 0}, {1, 1}},
     2,
     0,
     FOLLOWING},
    // The trailer ends a part in sequence: the next part's first line goes into the same slot.
    {"TrailerThenTheNextPartInSequence",
     FIRST,
     {data(0), data(1), trailer(), data(2), data(3)},
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
     0,
     0,
     FOLLOWING},
    // A part that ends without its trailer leaves the sequence; the next part's first line,
    // following the last one, re-enters it at once, counted as skipped.
    {"EndOfFileWithoutTrailerReentersAtOnce",
     FIRST,
     {data(0), data(1), end_of_file(), data(2), data(3)},
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
     1,
     0,
     FOLLOWING},
    {"LastPartEndsTheSource",
     FIRST,
     {data(0), trailer(NONE)},
     {{0, 0}, {1, -1}, {2, -1}},
     0,
     0,
     ENDED},
    {"SourceWithoutPartIsEnded", NONE, {data(0)}, {{0, -1}}, 0, 0, ENDED},
    // A correction part 1 that begins with line 10: a jump from -1 that the second line confirms,
    // without a counter.
    {"CorrectionSequenceBeginningFurtherOn",
     FIRST,
     {data(10), data(11), data(12)},
     {{10, 10}, {11, 11}, {12, 12}},
     0,
     0,
     FOLLOWING},
    // A first part other than part 1 starts out of sequence; its line 0 is taken under the rule
    // of a line that continues the sequence (which ended at -1), counted as skipped.
    {"FirstPartOtherThanPartOneStartsOutOfSequence",
     LATER,
     {data(0), data(1)},
     {{0, 0}, {1, 1}},
     1,
     0,
     FOLLOWING},
    // The run wants a line further on (the other source delivered those before): the lines
    // below are read and dropped without a counter.
    {"WantedLineFurtherOnDropsTheLinesBelow",
     FIRST,
     {data(0), data(1), data(2), data(3), data(4)},
     {{0, 0}, {3, 3}, {4, 4}},
     0,
     0,
     FOLLOWING},
    // Manifest lines of recovery files are no lines of the sequence; the slot is read again.
    {"ManifestLinesLeaveTheSequenceAlone",
     FIRST,
     {manifest(), manifest(), data(0), data(1)},
     {{0, 0}, {1, 1}},
     0,
     0,
     FOLLOWING},
    // A part opened next that is its sequence's first puts the source in sequence: its first
    // line needs no second one.
    {"FirstPartOpenedPutsTheSourceInSequence",
     LATER,
     {end_of_file(FIRST), data(0), data(1)},
     {{0, 0}, {1, 1}},
     0,
     0,
     FOLLOWING},
};

INSTANTIATE_TEST_SUITE_P(Lines, SequencerCases, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return info.param.name; });

// Lines in sequence are read with bit-error correction, doubtful ones without.
TEST(SequencerTest, ReadsInSequenceOnlyWhileTheSequenceHolds) {
  ScriptedFeed feed({data(0), data(5), data(1), data(2)});
  repair::Counters counters;
  Sequencer sequencer;
  sequencer.start(FIRST);
  ASSERT_EQ(sequencer.deliver(0, feed, counters), 0);
  ASSERT_EQ(sequencer.deliver(1, feed, counters), 1);
  ASSERT_EQ(sequencer.deliver(2, feed, counters), 2);
  const std::vector<ReadMode> expected = {ReadMode::IN_SEQUENCE, ReadMode::IN_SEQUENCE,
                                          ReadMode::PROBING, ReadMode::IN_SEQUENCE};
  EXPECT_EQ(feed.modes, expected);
}

// A call whose line is already in a slot reads nothing.
TEST(SequencerTest, WantedLineInASlotReadsNothing) {
  ScriptedFeed feed({data(0), data(2), data(3), data(4)});
  repair::Counters counters;
  Sequencer sequencer;
  sequencer.start(FIRST);
  ASSERT_EQ(sequencer.deliver(0, feed, counters), 0);
  ASSERT_EQ(sequencer.deliver(1, feed, counters), 2);
  const std::size_t left = feed.left();
  EXPECT_EQ(sequencer.deliver(2, feed, counters), 2);
  EXPECT_EQ(sequencer.deliver(3, feed, counters), 3);
  EXPECT_EQ(feed.left(), left);
}

// Every event leads to the state the reader's rules give, whatever state it meets.
TEST(ReaderTransitions, FollowTheRules) {
  using E = ReaderEvent;
  using S = ReaderState;
  const struct {
    S from;
    E event;
    S to;
  } cases[] = {
      {S::REFILLING, E::SLOT_CHOSEN, S::FOLLOWING},
      {S::PROBING, E::SLOT_CHOSEN, S::PROBING},
      {S::FOLLOWING, E::JUMPS, S::PROBING},
      {S::FOLLOWING, E::REPEATS, S::REFILLING},
      {S::PROBING, E::REPEATS, S::PROBING},
      {S::FOLLOWING, E::TRAILER, S::REFILLING},
      {S::PROBING, E::TRAILER, S::PROBING},
      {S::FOLLOWING, E::END_OF_FILE, S::PROBING},
      {S::FOLLOWING, E::MANIFEST, S::REFILLING},
      {S::PROBING, E::MANIFEST, S::PROBING},
      {S::PROBING, E::CONTINUES, S::FOLLOWING},
      {S::PROBING, E::CONFIRMS, S::FOLLOWING},
      {S::PROBING, E::REPLACES_KEPT, S::PROBING},
      {S::PROBING, E::FIRST_PART_OPENED, S::REFILLING},
      {S::FOLLOWING, E::NO_PART_LEFT, S::ENDED},
      {S::FOLLOWING, E::READ_AHEAD, S::AHEAD},
      {S::AHEAD, E::AHEAD_TAKEN, S::FOLLOWING},
      {S::AHEAD, E::AHEAD_PASSED, S::FOLLOWING},
      {S::FOLLOWING, E::UNUSABLE, S::PROBING},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_state(c.from, c.event), c.to)
        << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
  }
}

}  // namespace
}  // namespace korvex::decoder
