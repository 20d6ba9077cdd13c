// Drawing the statistics panel and its cells, and the plain-text panel of a run without terminal.
// Cell updates go between save_cursor and restore_cursor, so they never move the run's output.
#include "decoder/statistics_panel.h"

#include <cstdio>

namespace korvex::decoder {

namespace {

using repair::Counter;

// Rows 7 and 8; the line value of a source is printed with "%4u".
constexpr const char* PRIMARY_ROW_TEXT = "Decoding from:   %-12s      Line:  %4u  of";
constexpr const char* SECONDARY_ROW_TEXT = "          and:   %-12s      Line:  %4u\n";
// Rows 10 to 13, each text beginning with the line break that ends the row before.
constexpr const char* COUNTER_ROWS_TEXT =
    "\n Line Corruptions ..%4u  Line Gaps .............%4u  Lines Skipped ....%4u"
    "\n Line Repetitions ..%4u  Missing Bytes Inserted %4u  Duplicate Bytes ..%4u"
    "\n Random Bytes Remvd:%4u  Bit Errors Corrected ..%4u  Bit Errors Uncorr.%4u"
    "\n Errors Total ......%4u\n\n";
constexpr const char* MISSING_BYTE_NOTICE = "\r * Attempting to reconstitute Missing Byte *\r";

unsigned cell_value(std::int64_t value) { return static_cast<unsigned>(value); }

}  // namespace

std::uint16_t errors_total(const repair::Counters& counters, std::uint16_t gap_count) {
  std::uint16_t total = gap_count;
  for (const std::uint16_t value : counters.values)
    total = static_cast<std::uint16_t>(total + value);
  return total;
}

StatisticsPanel::StatisticsPanel(platform::Console& console)
    : console_(console), terminal_(console.is_terminal()) {}

void StatisticsPanel::print_panel(std::string_view primary_name,
                                  std::optional<std::string_view> secondary_name) {
  names_[0] = primary_name;
  two_sources_ = secondary_name.has_value();
  if (two_sources_) names_[1] = *secondary_name;
  if (!terminal_) return;
  console_.print(PRIMARY_ROW_TEXT, names_[0].c_str(), 0u);
  console_.print("\n");
  if (two_sources_) {
    console_.print(SECONDARY_ROW_TEXT, names_[1].c_str(), 0u);
  } else {
    console_.print("\n");
  }
  console_.print(COUNTER_ROWS_TEXT, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
}

void StatisticsPanel::show_name(int source, std::string_view name) {
  names_[source] = name;
  if (!terminal_) return;
  console_.save_cursor();
  console_.move_to(NAME_COLUMN, PANEL_ROW + source);
  console_.print("%s", names_[source].c_str());
  console_.restore_cursor();
}

void StatisticsPanel::draw_line_cell(int source) {
  if (shown_lines_[source] == line_values_[source]) return;
  shown_lines_[source] = line_values_[source];
  console_.save_cursor();
  console_.move_to(LINE_COLUMN, PANEL_ROW + source);
  console_.print("%4u", cell_value(line_values_[source]));
  console_.restore_cursor();
}

void StatisticsPanel::draw_number(PanelCell cell, long value) {
  if (!terminal_) return;
  console_.save_cursor();
  console_.move_to(cell.column, cell.row);
  console_.print("%4ld", value);
  console_.restore_cursor();
}

void StatisticsPanel::show_total(std::int64_t last_line) {
  last_line_ = last_line;
  draw_number({LAST_LINE_COLUMN, PANEL_ROW}, static_cast<long>(last_line));
}

void StatisticsPanel::show_gap_count(std::uint16_t gap_count) {
  draw_number(GAP_CELL, static_cast<long>(gap_count));
}

void StatisticsPanel::counter_changed(Counter counter, std::uint16_t value) {
  draw_number(COUNTER_CELLS[static_cast<int>(counter)], static_cast<long>(value));
}

void StatisticsPanel::missing_byte_search(bool started) {
  if (!terminal_) return;
  if (started) {
    console_.write_highlighted(MISSING_BYTE_NOTICE);
  } else {
    // Out at once: the notice must not stay on the screen until some later output.
    console_.clear_to_end_of_line();
    console_.flush();
  }
}

void StatisticsPanel::show_final(const repair::Counters& counters, std::uint16_t gap_count,
                                 std::uint16_t total) {
  if (terminal_) {
    for (int source = 0; source < (two_sources_ ? 2 : 1); ++source) draw_line_cell(source);
    draw_number(ERRORS_TOTAL_CELL, static_cast<long>(total));
    return;
  }
  auto count = [&counters](Counter c) { return unsigned{counters[c]}; };
  console_.print(PRIMARY_ROW_TEXT, names_[0].c_str(), cell_value(line_values_[0]));
  console_.print("  %4ld\n", static_cast<long>(last_line_));
  if (two_sources_) {
    console_.print(SECONDARY_ROW_TEXT, names_[1].c_str(), cell_value(line_values_[1]));
  } else {
    console_.print("\n");
  }
  console_.print(COUNTER_ROWS_TEXT, count(Counter::LINE_CORRUPTIONS), unsigned{gap_count},
                 count(Counter::LINES_SKIPPED), count(Counter::LINE_REPETITIONS),
                 count(Counter::MISSING_BYTES_INSERTED), count(Counter::DUPLICATE_BYTES),
                 count(Counter::RANDOM_BYTES_REMOVED), count(Counter::BIT_ERRORS_CORRECTED),
                 count(Counter::BIT_ERRORS_UNCORRECTED), unsigned{total});
}

}  // namespace korvex::decoder
