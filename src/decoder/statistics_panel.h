// The statistics panel of a decoding run: source names, line numbers and the repair counters.
// On a terminal it is drawn once and updated in place; elsewhere it is printed once at the end.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/decode_events.h"
#include "platform/console.h"
#include "repair/counters.h"

namespace korvex::decoder {

// Screen rows and columns of the panel; the banner above it occupies rows 1 to 6. Each cell is
// where the panel's row texts (statistics_panel.cc) print that value, and the texts are checked
// against the cells at compile time there: a text changed without its cell does not build.
inline constexpr int PANEL_ROW = 7;     // "Decoding from:" (source 0); source 1 is the row below
inline constexpr int COUNTER_ROW = 10;  // first row of counters
inline constexpr int TOTAL_ROW = 13;    // "Errors Total"
inline constexpr int NAME_COLUMN = 18;  // name of the part file being read
inline constexpr int LINE_COLUMN = 43;  // line number last taken from a source
inline constexpr int LAST_LINE_COLUMN = 53;  // the file's last line
// The width of the line cells, of the last line's cell and of the counter cells. A number with
// more digits widens its cell; one after the primary's line cell ("of" and the last line) then
// moves right by as many columns, so no number ever runs into the text after it.
inline constexpr int NUMBER_WIDTH = 4;
inline constexpr int SOURCE_COUNT = 2;  // the primary and the secondary source have a row

// On a terminal the cells that changed are redrawn together, at most once per REDRAW_INTERVAL
// counted from the last redraw, and once more at the end with the final values: a run that
// counts a damaged line in every line it reads writes to the terminal twenty times a second, not
// once per line.
inline constexpr std::chrono::milliseconds REDRAW_INTERVAL{50};
// Line numbers and counters change with nearly every line, and one reading of the clock (some 30
// ns) costs more than reading an empty line; so these changes look at the clock at every this
// many of them only. A redraw that has fallen due waits for at most this many changes.
inline constexpr std::uint32_t CHANGES_PER_CLOCK_READING = 64;

// The clock the panel paces its redraws by: the monotonic clock in a run, a fake one in tests.
using PanelClock = std::function<std::chrono::nanoseconds()>;

// The terminal's size as it is now (none when unknown): the console's in a run.
using ScreenSizeSource = std::function<std::optional<platform::ScreenSize>()>;

// The least screen the panel is drawn in place on; on a smaller one its cells would wrap and
// scroll out of place, so it is printed at the end: as off a terminal where the screen has the
// panel's columns, and on a narrower one as rows that fit its width (narrow_panel_rows).
inline constexpr platform::ScreenSize LEAST_PANEL_SCREEN = {80, 20};

// The screen cell of a counter: column and row of its value's first character.
struct PanelCell {
  int column;
  int row;
};

// Cells of the eight counters, in the order of repair::Counter, and of the gap count: each the
// column after its label in COUNTER_ROWS_TEXT, on the row of that label.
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

// Draws and updates the panel through the console, as it hears the run's events (the counters
// among them). Single-threaded; every cell update saves and restores the cursor, so other output
// of the run continues below the panel. Off a terminal nothing is drawn and the clock is never
// read until the whole panel is printed at the end.
class StatisticsPanel final : public DecodeEvents {
 public:
  // `clock` must never go back. `changes_per_clock_reading` (at least 1) is how many line number
  // and counter changes share one reading of the clock.
  StatisticsPanel(platform::Console& console, PanelClock clock,
                  std::uint32_t changes_per_clock_reading = CHANGES_PER_CLOCK_READING);
  // A run that ends early (a fatal condition unwinds its records) leaves the cells with the
  // values it ended at: the cells still waiting for a redraw are drawn now.
  ~StatisticsPanel() override;
  StatisticsPanel(const StatisticsPanel&) = delete;
  StatisticsPanel& operator=(const StatisticsPanel&) = delete;

  // Where the panel learns the terminal's size (by default it takes any terminal to be large
  // enough). Set before print_panel.
  void set_screen_size_source(ScreenSizeSource source) { screen_size_ = std::move(source); }

  // Starts the panel with the first part names (secondary absent in a one-source run). On a
  // terminal of at least LEAST_PANEL_SCREEN (or of a size the system does not tell) the panel is
  // printed now, with line values 0 and all counters 0; on a smaller one nothing is drawn and
  // the panel is printed plainly at the end. A terminal whose size changes during the
  // run is not written to in place any more: the panel is printed plainly at the end as well.
  void print_panel(std::string_view primary_name, std::optional<std::string_view> secondary_name);

  // The part file that source `source` has just opened.
  void show_name(int source, std::string_view name);

  // The line just taken from source `source`.
  void show_line_number(int source, std::int64_t line) {
    line_values_[source] = line;
    if (terminal_) note_frequent_change(LINE_BIT_0 + source);
  }

  // The file's last line, once the headers have been read.
  void show_total(std::int64_t last_line);
  void show_gap_count(std::uint16_t gap_count);

  // At the end of the main loop: on a terminal the cells still waiting for a redraw and Errors
  // Total; on any other output the whole panel as plain text with its final values, on a
  // terminal narrower than the panel as the rows of narrow_panel_rows.
  void show_final(const repair::Counters& counters, std::uint16_t gap_count,
                  std::uint16_t errors_total);

  // A row below the panel, once its final values are shown (the recovery files' figures).
  void add_row(std::string_view row);

  // DecodeEvents: the part names and line numbers of the primary and the secondary source (the
  // recovery source has no row), the file's last line, the gap count and the counters.
  void part_opened(SourceId source, std::string_view part) override {
    if (source != SourceId::RECOVERY) show_name(index_of(source), part);
  }
  void line_taken(SourceId source, std::int64_t line) override {
    show_line_number(index_of(source), line);
  }
  void last_line_known(std::int64_t last_line) override { show_total(last_line); }
  void gap_count_changed(std::uint16_t count) override { show_gap_count(count); }
  // A counter's new value; Errors Total, which sums the counters and the gap count, is redrawn
  // with every change of either.
  // The notice of a missing-byte search shows when the search starts,
  // unless another notice was shown less than REDRAW_INTERVAL before: searches that follow
  // each other closely show one notice among them, searches that take long show each. A notice
  // shown goes as soon as its search ends, after the cells have been brought up to date.
  void counter_changed(repair::Counter counter, std::uint16_t value) override;
  void missing_byte_search(bool started) override;

 private:
  // The cells as bits of `pending_`: the counters in the order of repair::Counter, then these.
  enum CellBit : int {
    GAPS_BIT = repair::COUNTER_COUNT,
    LAST_LINE_BIT,
    LINE_BIT_0,                              // source 0; source 1 the next
    NAME_BIT_0 = LINE_BIT_0 + SOURCE_COUNT,  // source 0; source 1 the next
    TOTAL_BIT = NAME_BIT_0 + SOURCE_COUNT,   // Errors Total
    CELL_BITS,
  };
  static_assert(CELL_BITS <= 32);

  void note_frequent_change(int bit) {
    pending_ |= 1u << bit;
    if (bit < repair::COUNTER_COUNT) pending_ |= 1u << TOTAL_BIT;
    if (--changes_until_reading_ == 0) read_clock_for_redraw();
  }
  void read_clock_for_redraw();
  void note_change(int bit);  // reads the clock at once
  void redraw_if_due(std::chrono::nanoseconds now);
  // When the terminal has another size than the panel was drawn for, stops the drawing in place
  // (the panel is then printed plainly at the end) and says so.
  bool left_after_resize();
  // Draws every cell of `pending_` whose value is not on the screen yet, in screen order.
  // Returns whether it wrote anything.
  bool draw_pending_cells();
  void draw_number(PanelCell cell, long value);  // "%4ld" at the cell
  // "%4u" at the line cell of the source, wider for a number of more digits. A primary's line
  // cell of another width than before brings "of" and the last line after it to their new place.
  void draw_line(int source);
  void draw_name(int source);
  // The plain rows of the panel with its final values, for a screen of `columns` (none: as wide
  // as the panel).
  void print_plain(const repair::Counters& counters, std::uint16_t gap_count, std::uint16_t total,
                   std::optional<int> columns);

  platform::Console& console_;
  PanelClock clock_;
  ScreenSizeSource screen_size_;
  std::optional<platform::ScreenSize> drawn_on_;  // the size the panel was drawn for
  bool terminal_;
  bool two_sources_ = false;
  std::uint32_t changes_per_reading_;
  std::uint32_t changes_until_reading_ = 1;
  std::uint32_t pending_ = 0;  // cells changed since the last redraw, one bit each
  std::chrono::nanoseconds next_redraw_ = std::chrono::nanoseconds::min();
  std::chrono::nanoseconds next_notice_ = std::chrono::nanoseconds::min();
  bool notice_shown_ = false;
  // Each cell's value, and the value the screen shows (what print_panel printed at first).
  std::array<std::string, SOURCE_COUNT> names_;
  std::array<std::string, SOURCE_COUNT> shown_names_;
  std::array<std::int64_t, SOURCE_COUNT> line_values_{};
  std::array<std::int64_t, SOURCE_COUNT> shown_lines_{};
  std::array<std::uint16_t, repair::COUNTER_COUNT> counter_values_{};
  std::array<std::uint16_t, repair::COUNTER_COUNT> shown_counters_{};
  std::uint16_t gap_count_ = 0;
  std::uint16_t shown_gap_count_ = 0;
  std::uint16_t shown_total_ = 0;
  int primary_line_width_ = NUMBER_WIDTH;  // of the primary's line cell on the screen
  std::int64_t last_line_ = 0;             // shown by its first redraw, never before
  bool last_line_shown_ = false;
};

// The panel's values at the end of a run, for its plain rows.
struct PanelValues {
  std::string_view names[SOURCE_COUNT];  // the secondary's empty in a one-source run
  std::int64_t lines[SOURCE_COUNT] = {};
  std::int64_t last_line = 0;
  bool two_sources = false;
  repair::Counters counters;
  std::uint16_t gap_count = 0;
  std::uint16_t errors_total = 0;
};

// The panel for a screen narrower than its rows: each value after its label, pairs set side by
// side where the width holds them, every row shorter than `columns` (the last column is left
// free, where some terminals wrap at once), a label never cut between two rows (only a word longer
// than a whole row is). Each row ends with its line break; a blank row ends the panel.
std::string narrow_panel_rows(const PanelValues& values, int columns);

// Errors Total: the gap count and the eight counters, summed as unsigned 16-bit numbers.
std::uint16_t errors_total(const repair::Counters& counters, std::uint16_t gap_count);

}  // namespace korvex::decoder
