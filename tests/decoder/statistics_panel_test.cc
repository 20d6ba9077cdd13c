// The statistics panel on a terminal (drawn once, cells updated in place between saving and
// restoring the cursor) and without one (no escape sequence; the whole panel once at the end).
#include "decoder/statistics_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "repair/counters.h"
#include "support/captured_console.h"

namespace korvex::decoder {
namespace {

using repair::Counter;

using support::CapturedConsole;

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
  StatisticsPanel panel(screen.console());
  panel.print_panel("REPORT.L01", std::string_view("REPORT.C01"));
  EXPECT_EQ(screen.take(), TWO_SOURCE_PANEL);

  panel.show_total(59);
  EXPECT_EQ(screen.take(), cell(53, 7, "  59"));
  panel.show_name(0, "REPORT.L02");
  EXPECT_EQ(screen.take(), cell(18, 7, "REPORT.L02"));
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
    panel.counter_changed(counter, 1);
    EXPECT_EQ(screen.take(), expected);
  }
  panel.counter_changed(Counter::LINES_SKIPPED, 12345);
  EXPECT_EQ(screen.take(), cell(74, 10, "12345"));
  panel.show_gap_count(2);
  EXPECT_EQ(screen.take(), cell(50, 10, "   2"));

  // Line cells are throttled: every 256th update is drawn, the last value at the end.
  for (int line = 1; line < 256; ++line) panel.show_line_number(0, line);
  EXPECT_EQ(screen.take(), "");
  panel.show_line_number(1, 256);
  EXPECT_EQ(screen.take(), cell(43, 8, " 256"));
  panel.show_line_number(0, 300);
  repair::Counters final_counters;
  panel.show_final(final_counters, 2, 14);
  EXPECT_EQ(screen.take(), cell(43, 7, " 300") + cell(21, 13, "  14"));
}

TEST(StatisticsPanelTest, OneSourceLeavesTheSecondRowEmpty) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = true});
  StatisticsPanel panel(screen.console());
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
  StatisticsPanel shown(terminal.console());
  shown.missing_byte_search(true);
  EXPECT_EQ(terminal.take(), "\x1b[1;5m\r * Attempting to reconstitute Missing Byte *\r\x1b[0m");
  shown.missing_byte_search(false);
  EXPECT_EQ(terminal.take(), "\x1b[K");

  CapturedConsole log(platform::ConsoleOptions{.terminal = false});
  StatisticsPanel hidden(log.console());
  hidden.missing_byte_search(true);
  hidden.missing_byte_search(false);
  EXPECT_EQ(log.take(), "");
  EXPECT_EQ(log.err(), "");
}

TEST(StatisticsPanelTest, WithoutATerminalPrintsTheFinalPanelOnce) {
  CapturedConsole screen(platform::ConsoleOptions{.terminal = false});
  StatisticsPanel panel(screen.console());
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

  panel.show_final(counters, 1, errors_total(counters, 1));
  EXPECT_EQ(screen.take(),
            "Decoding from:   REPORT.L03        Line:   999  of    59\n"
            "          and:   REPORT.C01        Line:    35\n"
            "\n Line Corruptions ..   1  Line Gaps .............   1  Lines Skipped ....   0"
            "\n Line Repetitions ..   0  Missing Bytes Inserted    0  Duplicate Bytes ..   0"
            "\n Random Bytes Remvd:   0  Bit Errors Corrected ..   2  Bit Errors Uncorr.   0"
            "\n Errors Total ......   4\n\n");
}

TEST(StatisticsPanelTest, ErrorsTotalIsASixteenBitSum) {
  repair::Counters counters;
  counters.values = {65535, 1, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(errors_total(counters, 2), 5);
}

}  // namespace
}  // namespace korvex::decoder
