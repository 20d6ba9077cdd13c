// The statistics panel on a terminal (drawn once, cells updated in place between saving and
// restoring the cursor, at most once per redraw interval of a clock the test moves) and without
// one (no escape sequence; the whole panel once at the end).
#include "decoder/statistics_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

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
  // On the counter rows, a number of four digits or more is drawn from the column before its
  // cell, with a blank in front, so that it never touches its label.
  std::string shown = value;
  if (row >= COUNTER_ROW && value.size() >= 4 && value[0] != ' ') {
    --column;
    shown = " " + value;
  }
  return "\x1b"
         "7\x1b[" +
         std::to_string(row) + ";" + std::to_string(column) + "H" + shown +
         "\x1b"
         "8";
}

// Errors Total's cell.
std::string total_cell(const std::string& value) { return cell(21, 13, value); }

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

  // Each counter at its own cell, and Errors Total with it.
  const std::pair<Counter, std::string> counters[] = {
      {Counter::LINE_CORRUPTIONS, cell(21, 10, "   1") + total_cell("   1")},
      {Counter::LINES_SKIPPED, cell(74, 10, "   1") + total_cell("   2")},
      {Counter::LINE_REPETITIONS, cell(21, 11, "   1") + total_cell("   3")},
      {Counter::MISSING_BYTES_INSERTED, cell(50, 11, "   1") + total_cell("   4")},
      {Counter::DUPLICATE_BYTES, cell(74, 11, "   1") + total_cell("   5")},
      {Counter::RANDOM_BYTES_REMOVED, cell(21, 12, "   1") + total_cell("   6")},
      {Counter::BIT_ERRORS_CORRECTED, cell(50, 12, "   1") + total_cell("   7")},
      {Counter::BIT_ERRORS_UNCORRECTED, cell(74, 12, "   1") + total_cell("   8")},
  };
  for (const auto& [counter, expected] : counters) {
    clock.now += REDRAW_INTERVAL;
    panel.counter_changed(counter, 1);
    EXPECT_EQ(screen.take(), expected);
  }
  clock.now += REDRAW_INTERVAL;
  panel.counter_changed(Counter::LINES_SKIPPED, 12345);
  EXPECT_EQ(screen.take(), cell(74, 10, "12345") + total_cell("12352"));
  clock.now += REDRAW_INTERVAL;
  panel.show_gap_count(2);
  EXPECT_EQ(screen.take(), cell(50, 10, "   2") + total_cell("12354"));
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
  EXPECT_EQ(screen.take(), cell(21, 10, "   1") + total_cell("   1"));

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
                               cell(74, 11, "   1") + cell(50, 12, "   1") + total_cell("1003"));

  // The next interval counts from the last redraw: a redraw that came late starts it late.
  clock.now = REDRAW_INTERVAL + 80ms;
  panel.show_line_number(0, 1001);
  EXPECT_EQ(screen.take(), cell(43, 7, "1001"));
  clock.now = REDRAW_INTERVAL + 80ms + REDRAW_INTERVAL - 1ns;
  panel.show_line_number(0, 1002);
  EXPECT_EQ(screen.take(), "");
  clock.now += 1ns;
  panel.counter_changed(Counter::LINE_CORRUPTIONS, 1001);
  EXPECT_EQ(screen.take(), cell(43, 7, "1002") + cell(21, 10, "1001") + total_cell("1004"));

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
  EXPECT_EQ(screen.take(), cell(21, 10, "   1") + total_cell("   1"));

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
  EXPECT_EQ(drawn, cell(43, 7, line_text) + cell(21, 10, std::to_string(CHANGES)) +
                       total_cell(std::to_string(CHANGES)));

  // The end shows the last values, however few changes came after the last reading; Errors
  // Total is on the screen already and is not drawn again.
  panel.show_line_number(0, 99);
  panel.counter_changed(Counter::LINE_REPETITIONS, 1);
  repair::Counters final_counters;
  final_counters.values[static_cast<int>(Counter::LINE_CORRUPTIONS)] = CHANGES;
  final_counters.values[static_cast<int>(Counter::LINE_REPETITIONS)] = 1;
  panel.show_final(final_counters, 0, errors_total(final_counters, 0));
  EXPECT_EQ(screen.take(),
            cell(43, 7, "  99") + cell(21, 11, "   1") + total_cell(std::to_string(CHANGES + 1)));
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
  EXPECT_EQ(screen.take(), cell(50, 10, " 100") + cell(74, 10, "   4") + total_cell(" 104"));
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
  EXPECT_EQ(screen.take(), cell(50, 11, "   1") + total_cell("   1") + NOTICE_REMOVED);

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
  EXPECT_EQ(screen.take(), cell(50, 11, "   2") + total_cell("   2") + NOTICE);
  clock.now += 70ms;
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), NOTICE_REMOVED);
  panel.missing_byte_search(true);
  EXPECT_EQ(screen.take(), NOTICE);
  clock.now += 70ms;
  panel.counter_changed(Counter::MISSING_BYTES_INSERTED, 3);
  panel.missing_byte_search(false);
  EXPECT_EQ(screen.take(), cell(50, 11, "   3") + total_cell("   3") + NOTICE_REMOVED);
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

// The same run's end on a screen narrower than the panel's rows: two pairs to a row.
const std::string NARROW_END_PANEL =
    "Decoding from: REPORT.L01  Line: 999 of 59\n"
    "and: REPORT.C01  Line: 35\n"
    "\n"
    "Line Corruptions ........ 10  Line Gaps ................ 1\n"
    "Lines Skipped ............ 0  Line Repetitions ......... 0\n"
    "Missing Bytes Inserted ... 0  Duplicate Bytes .......... 0\n"
    "Random Bytes Remvd ....... 0  Bit Errors Corrected ..... 0\n"
    "Bit Errors Uncorr. ....... 0\n"
    "Errors Total ............ 11\n"
    "\n";

enum class EndPanel { IN_PLACE, PLAIN, NARROW };

// On a screen too small for its rows and columns the panel is not drawn in place, where its
// cells would wrap and scroll: it is printed at the end, as off a terminal, or on a screen
// narrower than its rows as rows that fit the width.
TEST(StatisticsPanelTest, ScreenSmallerThanThePanelGetsThePlainPanelAtTheEnd) {
  const std::pair<platform::ScreenSize, EndPanel> sizes[] = {{{60, 15}, EndPanel::NARROW},
                                                             {{79, 24}, EndPanel::NARROW},
                                                             {{80, 19}, EndPanel::PLAIN},
                                                             {{80, 20}, EndPanel::IN_PLACE},
                                                             {{132, 50}, EndPanel::IN_PLACE}};
  for (const auto& [size, kind] : sizes) {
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
    if (kind == EndPanel::IN_PLACE) {
      EXPECT_TRUE(during.starts_with("Decoding from:"));
      EXPECT_NE(during.find("\x1b"), std::string::npos);
      EXPECT_NE(end, PLAIN_END_PANEL);
    } else {
      EXPECT_EQ(during, "") << "nothing drawn during the run";
      EXPECT_EQ(end, kind == EndPanel::PLAIN ? PLAIN_END_PANEL : NARROW_END_PANEL);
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

// The screen of a terminal as far as the panel writes to it: text, line breaks, cursor moves,
// the saved cursor and clearing to the end of a row. A character past the last column is
// counted, not wrapped.
class Screen {
 public:
  Screen(int columns, int rows, int cursor_row)
      : rows_(rows, std::string(columns, ' ')), row_(cursor_row) {}

  void write(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      const char c = bytes[at];
      if (c == '\x1b' && bytes[at + 1] == '7') {
        saved_ = {column_, row_};
        ++at;
      } else if (c == '\x1b' && bytes[at + 1] == '8') {
        std::tie(column_, row_) = saved_;
        ++at;
      } else if (c == '\x1b' && bytes[at + 1] == '[') {
        std::size_t end = at + 2;
        while (std::string_view("0123456789;").find(bytes[end]) != std::string_view::npos) ++end;
        const std::string parameters = bytes.substr(at + 2, end - at - 2);
        if (bytes[end] == 'H') {
          const std::size_t semicolon = parameters.find(';');
          row_ = std::stoi(parameters.substr(0, semicolon));
          column_ = std::stoi(parameters.substr(semicolon + 1));
        } else if (bytes[end] == 'K') {
          std::string& text = rows_[row_ - 1];
          text.replace(column_ - 1, text.size() - (column_ - 1), text.size() - (column_ - 1), ' ');
        }
        at = end;
      } else if (c == '\n') {
        ++row_;
        column_ = 1;
      } else if (c == '\r') {
        column_ = 1;
      } else {
        if (column_ > static_cast<int>(rows_[row_ - 1].size())) {
          ++overflow_;
        } else {
          rows_[row_ - 1][column_ - 1] = c;
        }
        ++column_;
      }
    }
  }

  // Row `row` (from 1) without its trailing blanks.
  std::string row(int row) const {
    const std::string& text = rows_[row - 1];
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int overflow() const { return overflow_; }

 private:
  std::vector<std::string> rows_;
  int column_ = 1;
  int row_;
  std::pair<int, int> saved_{1, 1};
  int overflow_ = 0;
};

// Line numbers reach seven digits (255 parts of 8192 lines) and counters five: a wider number
// widens its cell, and what follows it on the row moves along, so a number never runs into the
// text after it. Numbers that fit keep the columns of the panel.
TEST(StatisticsPanelTest, NumbersOfMoreDigitsNeverRunIntoTheTextAfterThem) {
  CapturedConsole captured(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(captured.console(), clock.reader(), EVERY_CHANGE);
  Screen screen(80, 24, PANEL_ROW);
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  auto shown = [&](int row) {
    screen.write(captured.take());
    return screen.row(row);
  };
  auto next = [&clock] { clock.now += REDRAW_INTERVAL; };

  struct Step {
    std::int64_t line;  // of the primary
    std::int64_t last_line;
    const char* row;
  };
  const Step steps[] = {
      {9999, 103199, "Decoding from:   REPORT.L01        Line:  9999  of  103199"},
      {103199, 103199, "Decoding from:   REPORT.L01        Line:  103199  of  103199"},
      {2088959, 2088959, "Decoding from:   REPORT.L01        Line:  2088959  of  2088959"},
      // A line cell that narrows again (a source read from an earlier line) takes its old end.
      {12, 2088959, "Decoding from:   REPORT.L01        Line:    12  of  2088959"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    next();
    panel.show_total(step.last_line);
    next();
    panel.show_line_number(0, step.line);
    EXPECT_EQ(shown(PANEL_ROW), step.row);
  }
  next();
  panel.show_line_number(1, 2088959);
  EXPECT_EQ(shown(PANEL_ROW + 1), "          and:   REPORT.C01        Line:  2088959");

  // Every counter at its largest: each label's words stay whole, a blank before and after each
  // number (a number that fills its cell takes the blank from the label's last column).
  for (int c = 0; c < repair::COUNTER_COUNT; ++c) {
    next();
    panel.counter_changed(static_cast<Counter>(c), 65535);
  }
  next();
  panel.show_gap_count(65535);
  screen.write(captured.take());
  EXPECT_EQ(screen.row(COUNTER_ROW),
            " Line Corruptions . 65535 Line Gaps ............ 65535 Lines Skipped ... 65535");
  EXPECT_EQ(screen.row(COUNTER_ROW + 1),
            " Line Repetitions . 65535 Missing Bytes Inserted 65535 Duplicate Bytes . 65535");
  EXPECT_EQ(screen.row(COUNTER_ROW + 2),
            " Random Bytes Remvd 65535 Bit Errors Corrected . 65535 Bit Errors Uncorr 65535");
  EXPECT_EQ(screen.overflow(), 0);

  // Off a terminal the plain panel widens its fields the same way.
  CapturedConsole log(platform::ConsoleOptions{.terminal = false});
  StatisticsPanel plain(log.console(), clock.reader());
  plain.print_panel("REPORT.L01", std::nullopt);
  plain.show_total(2088959);
  plain.show_line_number(0, 2088959);
  repair::Counters counters;
  counters.values.fill(65535);
  plain.show_final(counters, 65535, errors_total(counters, 65535));
  EXPECT_EQ(log.take(),
            "Decoding from:   REPORT.L01        Line:  2088959  of  2088959\n"
            "\n"
            "\n Line Corruptions ..65535  Line Gaps .............65535  Lines Skipped ....65535"
            "\n Line Repetitions ..65535  Missing Bytes Inserted 65535  Duplicate Bytes ..65535"
            "\n Random Bytes Remvd:65535  Bit Errors Corrected ..65535  Bit Errors Uncorr.65535"
            "\n Errors Total ......65527\n\n");
}

// Errors Total is the sum of the gap count and the counters at every redraw, not only at the
// end; the end draws it no more when the screen shows it already.
TEST(StatisticsPanelTest, ErrorsTotalFollowsTheCountersAndTheGapsDuringTheRun) {
  CapturedConsole captured(platform::ConsoleOptions{.terminal = true});
  FakeClock clock;
  StatisticsPanel panel(captured.console(), clock.reader(), EVERY_CHANGE);
  Screen screen(80, 24, PANEL_ROW);
  repair::Counters counters;
  counters.observer = &panel;
  panel.print_panel("REPORT.L01", std::nullopt);
  const int total_row = TOTAL_ROW;
  auto total_shown = [&] {
    screen.write(captured.take());
    return screen.row(total_row);
  };
  EXPECT_EQ(total_shown(), " Errors Total ......   0");

  clock.now += REDRAW_INTERVAL;
  repair::bump_counter(counters, Counter::LINE_CORRUPTIONS);
  EXPECT_EQ(total_shown(), " Errors Total ......   1");
  // Changes within an interval wait together, Errors Total among them.
  repair::bump_counter(counters, Counter::DUPLICATE_BYTES);
  repair::bump_counter(counters, Counter::BIT_ERRORS_CORRECTED);
  EXPECT_EQ(total_shown(), " Errors Total ......   1");
  clock.now += REDRAW_INTERVAL;
  panel.show_gap_count(2);
  EXPECT_EQ(total_shown(), " Errors Total ......   5");
  for (int k = 0; k < 1200; ++k) {
    clock.now += REDRAW_INTERVAL / 4;
    repair::bump_counter(counters, Counter::LINES_SKIPPED);
  }
  EXPECT_EQ(total_shown(), " Errors Total ..... 1205");

  panel.show_final(counters, 2, errors_total(counters, 2));
  EXPECT_EQ(captured.take(), "") << "everything was on the screen already";
  EXPECT_EQ(screen.row(total_row), " Errors Total ..... 1205");
}

// The rows of the panel on screens narrower than its own: no row reaches the last column, and
// every label stays whole on one row where a row holds it, else word by word; the values follow
// their labels.
TEST(StatisticsPanelTest, NarrowPanelRowsFitTheWidthWithoutCuttingAWord) {
  PanelValues values;
  values.names[0] = "REPORTFI.L04";
  values.names[1] = "REPORTFI.C03";
  values.two_sources = true;
  values.lines[0] = 2088959;
  values.lines[1] = 1031;
  values.last_line = 2088959;
  values.counters.values = {60000, 2, 3, 4, 5, 6, 7, 8};
  values.gap_count = 9;
  values.errors_total = errors_total(values.counters, values.gap_count);
  const char* const labels[] = {
      "Decoding from:",       "Line Corruptions",       "Line Gaps",       "Lines Skipped",
      "Line Repetitions",     "Missing Bytes Inserted", "Duplicate Bytes", "Random Bytes Remvd",
      "Bit Errors Corrected", "Bit Errors Uncorr.",     "Errors Total"};
  for (const int columns : {79, 60, 45, 30, 24, 16}) {
    SCOPED_TRACE(columns);
    const std::string text = narrow_panel_rows(values, columns);
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos) << "every row ends with its line break";
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.back(), "") << "a blank row ends the panel";
    std::string words;  // every row's words, each between blanks
    for (const std::string& row : rows) {
      EXPECT_LT(static_cast<int>(row.size()), columns) << row;
      words += " " + row + " ";
    }
    for (const std::string label : labels) {
      const bool row_holds_it = static_cast<int>(label.size()) < columns;
      bool whole = false;
      for (const std::string& row : rows) whole = whole || row.find(label) != std::string::npos;
      if (row_holds_it && columns >= 30) {
        EXPECT_TRUE(whole) << label;
      } else {
        std::size_t at = 0;
        while (at < label.size()) {
          const std::size_t blank = std::min(label.find(' ', at), label.size());
          const std::string word = label.substr(at, blank - at);
          EXPECT_NE(words.find(" " + word + " "), std::string::npos) << word;
          at = blank + 1;
        }
      }
    }
    for (const char* value :
         {"2088959", "1031", "60000", "60044", "REPORTFI.L04", "REPORTFI.C03"}) {
      EXPECT_NE(words.find(std::string(" ") + value + " "), std::string::npos) << value;
    }
  }
  // Narrower than a word: only then is a word cut.
  const std::string tiny = narrow_panel_rows(values, 8);
  EXPECT_NE(tiny.find("\nREPORTF\nI.L04\n"), std::string::npos) << tiny;
}

TEST(StatisticsPanelTest, ErrorsTotalIsASixteenBitSum) {
  repair::Counters counters;
  counters.values = {65535, 1, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(errors_total(counters, 2), 5);
}

}  // namespace
}  // namespace korvex::decoder
