// The statistics panel on a terminal (drawn once, cells updated in place between saving and
// restoring the cursor, at most once per redraw interval of a clock the test moves) and without
// one (no escape sequence; the whole panel once at the end).
#include "decoder/statistics_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "repair/counters.h"
#include "support/captured_console.h"

namespace korvex::decoder {
namespace {

using namespace std::chrono_literals;
using repair::Counter;

using support::CapturedConsole;

// A clock that stands still until the test moves it, and counts how often it is read.
struct FakeClock {
  std::chrono::nanoseconds now{0};
  int readings = 0;

  PanelClock reader() {
    return [this] {
      ++readings;
      return now;
    };
  }
};

// The clock is read at every change, so a test decides to the change what falls in an interval.
constexpr std::uint32_t EVERY_CHANGE = 1;

const std::string NOTICE = "\x1b[1;5m\r * Attempting to reconstitute Missing Byte *\r\x1b[0m";
const std::string NOTICE_REMOVED = "\x1b[K";

std::string cell(int column, int row, const std::string& value) {
  return "\x1b"
         "7\x1b[" +
         std::to_string(row) + ";" + std::to_string(column) + "H" + value +
         "\x1b"
         "8";
}

const char* const TWO_SOURCE_PANEL =
    "Decoding from:   REPORT.L01        Line:     0  of\n"
    "          and:   REPORT.C01        Line:     0\n"
    "\n Line Corruptions ..   0  Line Gaps .............   0  Lines Skipped ....   0"
    "\n Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0"
    "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   0  Bit Errors Uncorr.   0"
    "\n Errors Total ......   0\n\n";

TEST(StatisticsPanelTest, OnATerminalIsDrawnOnceAndUpdatedInPlace) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader(), EVERY_CHANGE);
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  EXPECT_EQ(screen.take(), TWO_SOURCE_PANEL);

  // Each update an interval after the one before, so that each is drawn at once.
  panel.show_total(59);
  EXPECT_EQ(screen.take(), cell(53, 7, "  59"));
  clock.now += REDRAW_INTERVAL;
  panel.show_name(0, "REPORT.L02");
  EXPECT_EQ(screen.take(), cell(18, 7, "REPORT.L02"));
  clock.now += REDRAW_INTERVAL;
  panel.show_name(1, "REPORT.C03");
  EXPECT_EQ(screen.take(), cell(18, 8, "REPORT.C03"));

  // Each counter at its own cell.
  const std::pair<Counter, std::string> counters[] = {
      {Counter::LINE_CORRUPTIONS, cell(21, 10, "   1")},
      {Counter::LINES_SKIPPED, cell(74, 10, "   1")},
      {Counter::LINE_REPETITIONS, cell(21, 11, "   1")},
      {Counter::MISSING_BYTES_INSERTED, cell(50, 11, "   1")},
      {Counter::DUPLICATE_BYTES, cell(74, 11, "   1")},
      {Counter::RANDOM_BYTES_REMOVED, cell(21, 12, "   1")},
      {Counter::BIT_ERRORS_CORRECTED, cell(50, 12, "   1")},
      {Counter::BIT_ERRORS_UNCORRECTED, cell(74, 12, "   1")},
  };
  for (const auto& [counter, expected] : counters) {
    clock.now += REDRAW_INTERVAL;
    panel.counter_changed(counter, 1);
    EXPECT_EQ(screen.take(), expected);
  }
  clock.now += REDRAW_INTERVAL;
  panel.counter_changed(Counter::LINES_SKIPPED, 12345);
  EXPECT_EQ(screen.take(), cell(74, 10, "12345"));
  clock.now += REDRAW_INTERVAL;
  panel.show_gap_count(2);
  EXPECT_EQ(screen.take(), cell(50, 10, "   2"));
  clock.now += REDRAW_INTERVAL;
  panel.show_line_number(1, 256);
  EXPECT_EQ(screen.take(), cell(43, 8, " 256"));

  // Line updates within an interval wait; the end draws the last value and Errors Total.
  for (int line = 1; line <= 300; ++line) panel.show_line_number(0, line);
  EXPECT_EQ(screen.take(), "");
  repair::Counters final_counters;
  panel.show_final(final_counters, 2, 14);
  EXPECT_EQ(screen.take(), cell(43, 7, " 300") + cell(21, 13, "  14"));
}

TEST(StatisticsPanelTest, ChangesWithinAnIntervalAreDrawnTogetherWithTheirLatestValues) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader(), EVERY_CHANGE);
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  screen.take();

  // The first change is drawn at once and starts an interval.
  panel.counter_changed(Counter::LINE_CORRUPTIONS, 1);
  EXPECT_EQ(screen.take(), cell(21, 10, "   1"));

  // A thousand changes of every kind of cell within the interval draw nothing.
  for (int value = 2; value <= 1000; ++value) {
    clock.now = REDRAW_INTERVAL * (value - 1) / 1000;
    panel.counter_changed(Counter::LINE_CORRUPTIONS, static_cast<std::uint16_t>(value));
    panel.show_line_number(0, value);
    panel.show_line_number(1, value / 2);
  }
  panel.show_name(0, "REPORT.L02");
  panel.show_name(0, "REPORT.L03");
  panel.show_total(1234);
  panel.show_gap_count(1);
  panel.counter_changed(Counter::DUPLICATE_BYTES, 1);
  EXPECT_EQ(screen.take(), "");

  // The first change once the interval is over draws each changed cell once, with its latest
  // value, top to bottom.
  clock.now = REDRAW_INTERVAL;
  panel.counter_changed(Counter::BIT_ERRORS_CORRECTED, 1);
  EXPECT_EQ(screen.take(), cell(18, 7, "REPORT.L03") + cell(43, 7, "1000") + cell(53, 7, "1234") +
                               cell(43, 8, " 500") + cell(21, 10, "1000") + cell(50, 10, "   1") +
                               cell(74, 11, "   1") + cell(50, 12, "   1"));

  // The next interval counts from the last redraw: a redraw that came late starts it late.
  clock.now = REDRAW_INTERVAL + 80ms;
  panel.show_line_number(0, 1001);
  EXPECT_EQ(screen.take(), cell(43, 7, "1001"));
  clock.now = REDRAW_INTERVAL + 80ms + REDRAW_INTERVAL - 1ns;
  panel.show_line_number(0, 1002);
  EXPECT_EQ(screen.take(), "");
  clock.now += 1ns;
  panel.counter_changed(Counter::LINE_CORRUPTIONS, 1001);
  EXPECT_EQ(screen.take(), cell(43, 7, "1002") + cell(21, 10, "1001"));

  // A cell changed and changed back within an interval is not drawn again.
  panel.show_name(0, "REPORT.L04");
  panel.show_name(0, "REPORT.L03");
  clock.now += REDRAW_INTERVAL;
  panel.show_line_number(0, 1003);
  EXPECT_EQ(screen.take(), cell(43, 7, "1003"));
}

TEST(StatisticsPanelTest, ReadsTheClockOncePerManyChangesAndEndsWithTheExactValues) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader());
  panel.print_panel("REPORT.L01", std::nullopt);
  screen.take();

  // An empty line after another: one counter change for each.
  constexpr int CHANGES = 100 * CHANGES_PER_CLOCK_READING;
  for (int value = 1; value <= CHANGES; ++value) {
    panel.counter_changed(Counter::LINE_CORRUPTIONS, static_cast<std::uint16_t>(value));
  }
  EXPECT_LE(clock.readings, CHANGES / CHANGES_PER_CLOCK_READING + 1);
  EXPECT_EQ(screen.take(), cell(21, 10, "   1"));

  // Once the interval is over, a redraw comes within that many changes, with the values then.
  clock.now = REDRAW_INTERVAL;
  std::string drawn;
  int line = 0;
  while (drawn.empty() && line < static_cast<int>(CHANGES_PER_CLOCK_READING)) {
    panel.show_line_number(0, ++line);
    drawn = screen.take();
  }
  char line_text[8];
  std::snprintf(line_text, sizeof line_text, "%4d", line);
  EXPECT_EQ(drawn, cell(43, 7, line_text) + cell(21, 10, std::to_string(CHANGES)));

  // The end shows the last values, however few changes came after the last reading.
  panel.show_line_number(0, 99);
  panel.counter_changed(Counter::LINE_REPETITIONS, 1);
  repair::Counters final_counters;
  panel.show_final(final_counters, 0, 7);
  EXPECT_EQ(screen.take(), cell(43, 7, "  99") + cell(21, 11, "   1") + cell(21, 13, "   7"));
}

TEST(StatisticsPanelTest, ARunThatEndsEarlyLeavesTheValuesItEndedAt) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  {
    StatisticsPanel panel(screen.console(), clock.reader(), EVERY_CHANGE);
    panel.print_panel("REPORT.L01", std::nullopt);
    panel.show_gap_count(99);
    screen.take();
    // The gap that ends the run, and a count, within the interval: nothing drawn yet.
    panel.counter_changed(Counter::LINES_SKIPPED, 4);
    panel.show_gap_count(100);
    EXPECT_EQ(screen.take(), "");
  }
  EXPECT_EQ(screen.take(), cell(50, 10, " 100") + cell(74, 10, "   4"));
}

TEST(StatisticsPanelTest, OneSourceLeavesTheSecondRowEmpty) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader());
  panel.print_panel("REPORT.L01", std::nullopt);
  EXPECT_EQ(screen.take(),
            "Decoding from:   REPORT.L01        Line:     0  of\n"
            "\n"
            "\n Line Corruptions ..   0  Line Gaps .............   0  Lines Skipped ....   0"
            "\n Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0"
            "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   0  Bit Errors Uncorr.   0"
            "\n Errors Total ......   0\n\n");
}

TEST(StatisticsPanelTest, MissingByteNoticeShowsOnATerminalOnly) {
  CapturedConsole terminal(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel shown(terminal.console(), clock.reader());
  shown.missing_byte_search(true);
  EXPECT_EQ(terminal.take(), NOTICE);
  shown.missing_byte_search(false);
  EXPECT_EQ(terminal.take(), NOTICE_REMOVED);

  CapturedConsole log(platform::ConsoleOptions{.terminal = false});
  StatisticsPanel hidden(log.console(), clock.reader());
  hidden.missing_byte_search(true);
  hidden.missing_byte_search(false);
  EXPECT_EQ(log.take(), "");
  EXPECT_EQ(log.err(), "");
}

TEST(StatisticsPanelTest, MissingByteNoticeShowsOncePerIntervalAndNeverStays) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader(), EVERY_CHANGE);
  panel.print_panel("REPORT.L01", std::nullopt);
  panel.show_total(999);
  screen.take();

  // The first search shows its notice; when it ends, the count it added is drawn (though the
  // interval of the last redraw is not over), then the notice goes.
  clock.now = 10ms;
  panel.missing_byte_search(true);
  EXPECT_EQ(screen.take(), NOTICE);
  panel.counter_changed(Counter::MISSING_BYTES_INSERTED, 1);
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), cell(50, 11, "   1") + NOTICE_REMOVED);

  // Searches that start within an interval of that notice show none and leave none to remove;
  // their counts wait for the next redraw.
  clock.now = 20ms;
  panel.missing_byte_search(true);
  panel.counter_changed(Counter::MISSING_BYTES_INSERTED, 2);
  panel.missing_byte_search(false);
  clock.now = 10ms + REDRAW_INTERVAL - 1ns;
  panel.missing_byte_search(true);
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), "");

  // Searches that take longer than an interval each show their notice.
  clock.now = 10ms + REDRAW_INTERVAL;
  panel.missing_byte_search(true);
  EXPECT_EQ(screen.take(), cell(50, 11, "   2") + NOTICE);
  clock.now += 70ms;
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), NOTICE_REMOVED);
  panel.missing_byte_search(true);
  EXPECT_EQ(screen.take(), NOTICE);
  clock.now += 70ms;
  panel.counter_changed(Counter::MISSING_BYTES_INSERTED, 3);
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), cell(50, 11, "   3") + NOTICE_REMOVED);
}

TEST(StatisticsPanelTest, WithoutATerminalPrintsTheFinalPanelOnce) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = false});
  FakeClock clock;
  StatisticsPanel panel(screen.console(), clock.reader());
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  panel.show_total(59);
  panel.show_name(0, "REPORT.L03");
  panel.show_gap_count(1);
  repair::Counters counters;
  counters.observer = &panel;
  repair::bump_counter(counters, Counter::LINE_CORRUPTIONS);
  repair::bump_counter(counters, Counter::BIT_ERRORS_CORRECTED);
  repair::bump_counter(counters, Counter::BIT_ERRORS_CORRECTED);
  for (int line = 0; line < 1000; ++line) panel.show_line_number(0, line);
  panel.show_line_number(1, 35);
  EXPECT_EQ(screen.take(), "") << "nothing is printed at cells";
  EXPECT_EQ(clock.readings, 0) << "nothing is timed";

  panel.show_final(counters, 1, errors_total(counters, 1));
  EXPECT_EQ(screen.take(),
            "Decoding from:   REPORT.L03        Line:   999  of    59\n"
            "          and:   REPORT.C01        Line:    35\n"
            "\n Line Corruptions ..   1  Line Gaps .............   1  Lines Skipped ....   0"
            "\n Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0"
            "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   2  Bit Errors Uncorr.   0"
            "\n Errors Total ......   4\n\n");
}

// A run's updates, then its end: what a panel shows of one run, whatever it draws.
void run_through(StatisticsPanel& panel, FakeClock& clock, repair::Counters& counters) {
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  panel.show_total(59);
  for (int line = 0; line < 1000; ++line) {
    clock.now += REDRAW_INTERVAL / 10;
    panel.show_line_number(0, line);
    if (line % 100 == 0) repair::bump_counter(counters, Counter::LINE_CORRUPTIONS);
  }
  panel.show_line_number(1, 35);
  panel.show_gap_count(1);
}

const std::string PLAIN_END_PANEL =
    "Decoding from:   REPORT.L01        Line:   999  of    59\n"
    "          and:   REPORT.C01        Line:    35\n"
    "\n Line Corruptions ..  10  Line Gaps .............   1  Lines Skipped ....   0"
    "\n Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0"
    "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   0  Bit Errors Uncorr.   0"
    "\n Errors Total ......  11\n\n";

// On a screen too small for its rows and columns the panel is not drawn in place, where its
// cells would wrap and scroll: it is printed at the end, as off a terminal.
TEST(StatisticsPanelTest, ScreenSmallerThanThePanelGetsThePlainPanelAtTheEnd) {
  const std::pair<platform::ScreenSize, bool> sizes[] = {
      {{60, 15}, false}, {{79, 24}, false}, {{80, 19}, false}, {{80, 20}, true}, {{132, 50}, true}};
  for (const auto& [size, in_place] : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
    FakeClock clock;
    StatisticsPanel panel(screen.console(), clock.reader());
    panel.set_screen_size_source([size] { return std::optional(size); });
    repair::Counters counters;
    counters.observer = &panel;
    run_through(panel, clock, counters);
    const std::string during = screen.take();
    panel.show_final(counters, 1, errors_total(counters, 1));
    const std::string end = screen.take();
    if (in_place) {
      EXPECT_TRUE(during.starts_with("Decoding from:"));
      EXPECT_NE(during.find("\x1b"), std::string::npos);
      EXPECT_NE(end, PLAIN_END_PANEL);
    } else {
      EXPECT_EQ(during, "") << "nothing drawn during the run";
      EXPECT_EQ(end, PLAIN_END_PANEL);
    }
  }
}

// After the terminal changed its size the cells may stand elsewhere: nothing more is written in
// place, and the panel is printed plainly at the end. A notice on the screen goes first.
TEST(StatisticsPanelTest, ResizeStopsTheDrawingInPlace) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  platform::ScreenSize size{80, 24};
  StatisticsPanel panel(screen.console(), clock.reader(), EVERY_CHANGE);
  panel.set_screen_size_source([&size] { return std::optional(size); });
  repair::Counters counters;
  counters.observer = &panel;
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  screen.take();
  panel.missing_byte_search(true);
  EXPECT_EQ(screen.take(), NOTICE);
  size = {100, 30};
  clock.now += REDRAW_INTERVAL;
  panel.show_total(59);
  EXPECT_EQ(screen.take(), NOTICE_REMOVED) << "the notice goes, and no cell is drawn";
  panel.missing_byte_search(false);
  panel.missing_byte_search(true);
  for (int line = 0; line < 1000; ++line) {
    clock.now += REDRAW_INTERVAL / 10;
    panel.show_line_number(0, line);
    if (line % 100 == 0) repair::bump_counter(counters, Counter::LINE_CORRUPTIONS);
  }
  panel.show_line_number(1, 35);
  panel.show_gap_count(1);
  EXPECT_EQ(screen.take(), "");
  panel.show_final(counters, 1, errors_total(counters, 1));
  EXPECT_EQ(screen.take(), PLAIN_END_PANEL);
}

TEST(StatisticsPanelTest, ErrorsTotalIsASixteenBitSum) {
  repair::Counters counters;
  counters.values = {65535, 1, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(errors_total(counters, 2), 5);
}

}  // namespace
}  // namespace korvex::decoder
