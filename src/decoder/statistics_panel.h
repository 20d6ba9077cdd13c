// The statistics panel of a decoding run: source names, line numbers and the repair counters.
// On a terminal it is drawn once and updated in place; elsewhere it is printed once at the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "repair/counters.h"

namespace korvex::decoder {

// Screen rows of the panel; the banner above it occupies rows 1 to 6.
inline constexpr int PANEL_ROW = 7;     // "Decoding from:" (source 0); source 1 is the row below
inline constexpr int COUNTER_ROW = 10;  // first row of counters
inline constexpr int TOTAL_ROW = 13;    // "Errors Total"
inline constexpr int NAME_COLUMN = 18;  // name of the part file being read
inline constexpr int LINE_COLUMN = 43;  // line number last taken from a source
inline constexpr int LAST_LINE_COLUMN = 53;  // the file's last line
inline constexpr int SOURCE_COUNT = 2;

// On a terminal a line cell is redrawn at most once per this many line updates (and at the end),
// so the clean decode pays nothing measurable for its progress display.
inline constexpr std::uint32_t LINE_CELL_INTERVAL = 256;
static_assert((LINE_CELL_INTERVAL & (LINE_CELL_INTERVAL - 1)) == 0);

// The screen cell of a counter: column and row of its value's first character.
struct PanelCell {
  int column;
  int row;
};

// Cells of the eight counters, in the order of repair::Counter, and of the gap count.
inline constexpr std::array<PanelCell, repair::COUNTER_COUNT> COUNTER_CELLS = {{
    {21, 10},  // Line Corruptions
    {74, 10},  // Lines Skipped
    {21, 11},  // Line Repetitions
    {50, 11},  // Missing Bytes Inserted
    {74, 11},  // Duplicate Bytes
    {21, 12},  // Random Bytes Remvd
    {50, 12},  // Bit Errors Corrected
    {74, 12},  // Bit Errors Uncorr.
}};
inline constexpr PanelCell GAP_CELL = {50, 10};
inline constexpr PanelCell ERRORS_TOTAL_CELL = {21, TOTAL_ROW};

// Draws and updates the panel through the console, and hears the counters change through the
// repair observer hook. Single-threaded; every cell update saves and restores the cursor, so
// other output of the run continues below the panel.
class StatisticsPanel final : public repair::RepairObserver {
 public:
  explicit StatisticsPanel(platform::Console& console);

  // Starts the panel with the first part names (secondary absent in a one-source run). On a
  // terminal the panel is printed now, with line values 0 and all counters 0.
  void print_panel(std::string_view primary_name, std::optional<std::string_view> secondary_name);

  // The part file that source `source` has just opened.
  void show_name(int source, std::string_view name);

  // The line just taken from source `source`. Throttled on a terminal; the final value is
  // always shown by show_final.
  void show_line_number(int source, std::int64_t line) {
    line_values_[source] = line;
    if (terminal_ && (++line_updates_ & (LINE_CELL_INTERVAL - 1)) == 0) draw_line_cell(source);
  }

  // The file's last line, once the headers have been read.
  void show_total(std::int64_t last_line);
  void show_gap_count(std::uint16_t gap_count);

  // At the end of the main loop: on a terminal the pending line cells and Errors Total; on any
  // other output the whole panel as plain text with its final values.
  void show_final(const repair::Counters& counters, std::uint16_t gap_count,
                  std::uint16_t errors_total);

  // repair::RepairObserver
  void counter_changed(repair::Counter counter, std::uint16_t value) override;
  void missing_byte_search(bool started) override;

 private:
  void draw_line_cell(int source);
  void draw_number(PanelCell cell, long value);  // "%4ld" at the cell, terminal only

  platform::Console& console_;
  bool terminal_;
  bool two_sources_ = false;
  std::array<std::string, SOURCE_COUNT> names_;
  std::array<std::int64_t, SOURCE_COUNT> line_values_{};
  std::array<std::int64_t, SOURCE_COUNT> shown_lines_{};
  std::uint32_t line_updates_ = 0;
  std::int64_t last_line_ = 0;
};

// Errors Total: the gap count and the eight counters, summed as unsigned 16-bit numbers.
std::uint16_t errors_total(const repair::Counters& counters, std::uint16_t gap_count);

}  // namespace korvex::decoder
