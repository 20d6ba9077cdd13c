// Drawing the statistics panel and its cells, and the plain-text panel of a run without terminal.
// Cell updates go between save_cursor and restore_cursor, so they never move the run's output.
#include "decoder/statistics_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/paths.h"

namespace korvex::decoder {

namespace {

using repair::Counter;

// Rows 7 and 8; the line value of a source is printed with "%4u".
constexpr const char* PRIMARY_ROW_TEXT = "Decoding from:   %-12s      Line:  %4u  of";
constexpr const char* SECONDARY_ROW_TEXT = "          and:   %-12s      Line:  %4u\n";
// The file's last line, printed after the primary's row.
constexpr const char* LAST_LINE_TEXT = "  %4ld\n";
// What follows the primary's line cell on its row, redrawn after the cell when its width
// changes: the end of PRIMARY_ROW_TEXT, then LAST_LINE_TEXT without its line break.
constexpr std::string_view LINE_OF_TEXT = "  of";
constexpr const char* LAST_LINE_CELL_TEXT = "  %4ld";
static_assert(std::string_view(PRIMARY_ROW_TEXT).ends_with(LINE_OF_TEXT));
static_assert(std::string_view(LAST_LINE_TEXT).starts_with(LAST_LINE_CELL_TEXT) &&
              std::string_view(LAST_LINE_TEXT).size() ==
                  std::string_view(LAST_LINE_CELL_TEXT).size() + 1);
// Rows 10 to 13, each text beginning with the line break that ends the row before.
constexpr const char* COUNTER_ROWS_TEXT =
    "\n Line Corruptions ..%4u  Line Gaps .............%4u  Lines Skipped ....%4u"
    "\n Line Repetitions ..%4u  Missing Bytes Inserted %4u  Duplicate Bytes ..%4u"
    "\n Random Bytes Remvd:%4u  Bit Errors Corrected ..%4u  Bit Errors Uncorr.%4u"
    "\n Errors Total ......%4u\n\n";
// The screen cell at which `text`, printed from `start`, puts its `n`-th value (from 0), or with
// n = -1 the cell right after its end: each "%" conversion takes the width it names ("%4u" four
// columns, "%-12s" twelve).
constexpr PanelCell cell_of(std::string_view text, PanelCell start, int n = -1) {
  PanelCell cell = start;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n') {
      ++cell.row;
      cell.column = 1;
      continue;
    }
    if (text[at] != '%') {
      ++cell.column;
      continue;
    }
    std::size_t digits = at + 1;
    if (text[digits] == '-') ++digits;
    int width = 0;
    while (text[digits] >= '0' && text[digits] <= '9') width = width * 10 + (text[digits++] - '0');
    if (n-- == 0) return cell;
    cell.column += width;
    at = digits;  // the conversion's letter
  }
  return cell;
}

constexpr bool same_cell(PanelCell a, PanelCell b) {
  return a.column == b.column && a.row == b.row;
}

constexpr PanelCell PRIMARY_ROW = {1, PANEL_ROW};
constexpr PanelCell SECONDARY_ROW = {1, PANEL_ROW + 1};
static_assert(same_cell(cell_of(PRIMARY_ROW_TEXT, PRIMARY_ROW, 0), {NAME_COLUMN, PANEL_ROW}));
static_assert(same_cell(cell_of(PRIMARY_ROW_TEXT, PRIMARY_ROW, 1), {LINE_COLUMN, PANEL_ROW}));
static_assert(same_cell(cell_of(SECONDARY_ROW_TEXT, SECONDARY_ROW, 0),
                        {NAME_COLUMN, PANEL_ROW + 1}));
static_assert(same_cell(cell_of(SECONDARY_ROW_TEXT, SECONDARY_ROW, 1),
                        {LINE_COLUMN, PANEL_ROW + 1}));
// The last line follows the primary's row, printed after it at the end.
static_assert(same_cell(cell_of(LAST_LINE_TEXT, cell_of(PRIMARY_ROW_TEXT, PRIMARY_ROW), 0),
                        {LAST_LINE_COLUMN, PANEL_ROW}));
// The counter rows: their text begins with the line break that ends the blank row above them.
constexpr PanelCell COUNTER_START = {1, COUNTER_ROW - 1};
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 0),
                        COUNTER_CELLS[static_cast<int>(Counter::LINE_CORRUPTIONS)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 1), GAP_CELL));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 2),
                        COUNTER_CELLS[static_cast<int>(Counter::LINES_SKIPPED)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 3),
                        COUNTER_CELLS[static_cast<int>(Counter::LINE_REPETITIONS)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 4),
                        COUNTER_CELLS[static_cast<int>(Counter::MISSING_BYTES_INSERTED)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 5),
                        COUNTER_CELLS[static_cast<int>(Counter::DUPLICATE_BYTES)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 6),
                        COUNTER_CELLS[static_cast<int>(Counter::RANDOM_BYTES_REMOVED)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 7),
                        COUNTER_CELLS[static_cast<int>(Counter::BIT_ERRORS_CORRECTED)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 8),
                        COUNTER_CELLS[static_cast<int>(Counter::BIT_ERRORS_UNCORRECTED)]));
static_assert(same_cell(cell_of(COUNTER_ROWS_TEXT, COUNTER_START, 9), ERRORS_TOTAL_CELL));

// The leading return starts the notice at column 1 and the closing one brings the cursor back
// there, so clearing to the end of the line removes the whole text.
constexpr const char* MISSING_BYTE_NOTICE = "\r * Attempting to reconstitute Missing Byte *\r";

unsigned cell_value(std::int64_t value) { return static_cast<unsigned>(value); }

int digit_count(unsigned long long value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// The labels of the narrow panel, in the order of its rows: the nine cells of the counter rows
// and then Errors Total. The counters are those of repair::Counter; GAPS_ENTRY and TOTAL_ENTRY
// stand for the gap count and Errors Total.
constexpr int GAPS_ENTRY = repair::COUNTER_COUNT;
constexpr int TOTAL_ENTRY = GAPS_ENTRY + 1;
struct NarrowEntry {
  std::string_view label;
  int value;  // a repair::Counter, GAPS_ENTRY or TOTAL_ENTRY
};
constexpr std::array<NarrowEntry, repair::COUNTER_COUNT + 2> NARROW_ENTRIES = {{
    {"Line Corruptions", static_cast<int>(Counter::LINE_CORRUPTIONS)},
    {"Line Gaps", GAPS_ENTRY},
    {"Lines Skipped", static_cast<int>(Counter::LINES_SKIPPED)},
    {"Line Repetitions", static_cast<int>(Counter::LINE_REPETITIONS)},
    {"Missing Bytes Inserted", static_cast<int>(Counter::MISSING_BYTES_INSERTED)},
    {"Duplicate Bytes", static_cast<int>(Counter::DUPLICATE_BYTES)},
    {"Random Bytes Remvd", static_cast<int>(Counter::RANDOM_BYTES_REMOVED)},
    {"Bit Errors Corrected", static_cast<int>(Counter::BIT_ERRORS_CORRECTED)},
    {"Bit Errors Uncorr.", static_cast<int>(Counter::BIT_ERRORS_UNCORRECTED)},
    {"Errors Total", TOTAL_ENTRY},
}};
constexpr int widest_label() {
  std::size_t widest = 0;
  for (const NarrowEntry& entry : NARROW_ENTRIES) widest = std::max(widest, entry.label.size());
  return static_cast<int>(widest);
}
// Each label as the wide panel writes it: a narrow panel says what the wide one says.
constexpr bool labels_as_in_wide_panel() {
  for (const NarrowEntry& entry : NARROW_ENTRIES) {
    if (std::string_view(COUNTER_ROWS_TEXT).find(entry.label) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}
static_assert(labels_as_in_wide_panel());

// Appends `text` as rows of at most `limit` characters, broken at blanks; only a word longer than
// a row is cut.
void append_wrapped(std::string& rows, std::string_view text, std::size_t limit) {
  std::size_t row_length = 0;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (word.empty()) continue;
    if (row_length > 0 && row_length + 1 + word.size() <= limit) {
      rows += ' ';
      ++row_length;
    } else if (row_length > 0) {
      rows += '\n';
      row_length = 0;
    }
    while (word.size() > limit) {
      rows.append(word.substr(0, limit)).append("\n");
      word.remove_prefix(limit);
    }
    rows += word;
    row_length += word.size();
  }
  rows += '\n';
}

// Appends the pieces side by side, two blanks apart, as far as a row of `limit` holds them; a
// piece that fits no row is wrapped.
void append_side_by_side(std::string& rows, std::initializer_list<std::string_view> pieces,
                         std::size_t limit) {
  std::size_t row_length = 0;
  for (const std::string_view piece : pieces) {
    if (row_length > 0 && row_length + 2 + piece.size() <= limit) {
      rows += "  ";
      rows += piece;
      row_length += 2 + piece.size();
      continue;
    }
    if (row_length > 0) rows += '\n';
    row_length = 0;
    if (piece.size() > limit) {
      append_wrapped(rows, piece, limit);
    } else {
      rows += piece;
      row_length = piece.size();
    }
  }
  if (row_length > 0) rows += '\n';
}

}  // namespace

std::string narrow_panel_rows(const PanelValues& values, int columns) {
  // The last column stays free: some terminals wrap as soon as it is written.
  const std::size_t limit = static_cast<std::size_t>(std::max(1, columns - 1));
  std::string rows;
  char number[24];
  auto text_of = [&number](unsigned long long value) {
    std::snprintf(number, sizeof number, "%llu", value);
    return std::string(number);
  };
  const int sources = values.two_sources ? SOURCE_COUNT : 1;
  for (int source = 0; source < sources; ++source) {
    const std::string name =
        std::string(source == 0 ? "Decoding from: " : "and: ") + std::string(values.names[source]);
    std::string line = "Line: " + text_of(cell_value(values.lines[source]));
    if (source == 0) line += " of " + text_of(static_cast<unsigned long long>(values.last_line));
    append_side_by_side(rows, {name, line}, limit);
  }
  rows += '\n';

  auto value_of = [&values](int value) -> unsigned {
    if (value == GAPS_ENTRY) return values.gap_count;
    if (value == TOTAL_ENTRY) return values.errors_total;
    return values.counters.values[value];
  };
  int value_width = NUMBER_WIDTH;
  for (const NarrowEntry& entry : NARROW_ENTRIES) {
    value_width = std::max(value_width, digit_count(value_of(entry.value)));
  }
  // An entry: the label, a dotted leader, the value at the entry's right edge.
  const std::size_t entry_width = static_cast<std::size_t>(widest_label() + 2 + value_width);
  if (entry_width > limit) {
    // Too narrow for a label and its value side by side: each wrapped on its own.
    for (const NarrowEntry& entry : NARROW_ENTRIES) {
      append_wrapped(rows, std::string(entry.label) + " " + text_of(value_of(entry.value)), limit);
    }
  } else {
    // The counters in as many columns as fit, at most the three of the wide panel; Errors Total
    // on a row of its own below them, as there.
    const std::size_t per_row = std::min<std::size_t>(3, (limit + 2) / (entry_width + 2));
    std::size_t in_row = 0;
    for (const NarrowEntry& entry : NARROW_ENTRIES) {
      const bool total = entry.value == TOTAL_ENTRY;
      if (in_row > 0 && (in_row == per_row || total)) {
        rows += '\n';
        in_row = 0;
      }
      if (in_row > 0) rows += "  ";
      const std::string value = text_of(value_of(entry.value));
      rows += entry.label;
      rows += ' ';
      rows.append(entry_width - entry.label.size() - 2 - value.size(), '.');
      rows += ' ';
      rows += value;
      ++in_row;
    }
    rows += '\n';
  }
  rows += '\n';
  return rows;
}

// The sum wraps modulo 65536, cast back after each addition: a gap count of 65535 with counters
// adding up to 3 gives 2.
std::uint16_t errors_total(const repair::Counters& counters, std::uint16_t gap_count) {
  std::uint16_t total = gap_count;
  for (const std::uint16_t value : counters.values)
    total = static_cast<std::uint16_t>(total + value);
  return total;
}

StatisticsPanel::StatisticsPanel(platform::Console& console, PanelClock clock,
                                 std::uint32_t changes_per_clock_reading)
    : console_(console),
      clock_(std::move(clock)),
      terminal_(console.is_terminal()),
      changes_per_reading_(changes_per_clock_reading) {}

// After a completed show_final this draws nothing: either the cells were drawn there and pending_
// is 0, or terminal_ is false.
StatisticsPanel::~StatisticsPanel() {
  if (terminal_) draw_pending_cells();
}

void StatisticsPanel::print_panel(std::string_view primary_name,
                                  std::optional<std::string_view> secondary_name) {
  names_[0] = platform::shown_name(primary_name);
  two_sources_ = secondary_name.has_value();
  if (two_sources_) names_[1] = platform::shown_name(*secondary_name);
  shown_names_ = names_;
  if (!terminal_) return;
  if (screen_size_) {
    drawn_on_ = screen_size_();
    if (drawn_on_ && (drawn_on_->columns < LEAST_PANEL_SCREEN.columns ||
                      drawn_on_->rows < LEAST_PANEL_SCREEN.rows)) {
      terminal_ = false;
      return;
    }
  }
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
  names_[source] = platform::shown_name(name);
  if (terminal_) note_change(NAME_BIT_0 + source);
}

void StatisticsPanel::add_row(std::string_view row) {
  console_.print("%.*s\n", static_cast<int>(row.size()), row.data());
}

void StatisticsPanel::show_total(std::int64_t last_line) {
  last_line_ = last_line;
  if (terminal_) note_change(LAST_LINE_BIT);
}

void StatisticsPanel::show_gap_count(std::uint16_t gap_count) {
  gap_count_ = gap_count;
  if (!terminal_) return;
  pending_ |= 1u << TOTAL_BIT;
  note_change(GAPS_BIT);
}

void StatisticsPanel::counter_changed(Counter counter, std::uint16_t value) {
  // Nothing needs storing off a terminal, since show_final receives the final counters as an
  // argument.
  if (!terminal_) return;
  counter_values_[static_cast<int>(counter)] = value;
  note_frequent_change(static_cast<int>(counter));
}

void StatisticsPanel::read_clock_for_redraw() {
  // Refilled before the redraw because note_frequent_change counts down an unsigned value: with
  // 64, the next 63 frequent changes pass without a clock reading and the 64th comes back here.
  changes_until_reading_ = changes_per_reading_;
  redraw_if_due(clock_());
}

void StatisticsPanel::note_change(int bit) {
  pending_ |= 1u << bit;
  redraw_if_due(clock_());
}

void StatisticsPanel::redraw_if_due(std::chrono::nanoseconds now) {
  // The cheap tests come first, so the terminal's size is asked for only when a redraw is due.
  // next_redraw_ starts at the lowest value, which lets the first change through at once.
  if (pending_ == 0 || now < next_redraw_ || left_after_resize()) return;
  // The interval starts only when something was written. A cell that changed and returned to its
  // shown value costs no wait: after a redraw at 1000 ms the next is due at 1050 ms.
  if (draw_pending_cells()) next_redraw_ = now + REDRAW_INTERVAL;
}

bool StatisticsPanel::draw_pending_cells() {
  // Top to bottom, left to right; the cells never overlap, so the order only decides which
  // value reaches the screen first.
  static constexpr std::array<int, CELL_BITS> SCREEN_ORDER = {
      NAME_BIT_0,
      LINE_BIT_0,
      LAST_LINE_BIT,
      NAME_BIT_0 + 1,
      LINE_BIT_0 + 1,
      static_cast<int>(Counter::LINE_CORRUPTIONS),
      GAPS_BIT,
      static_cast<int>(Counter::LINES_SKIPPED),
      static_cast<int>(Counter::LINE_REPETITIONS),
      static_cast<int>(Counter::MISSING_BYTES_INSERTED),
      static_cast<int>(Counter::DUPLICATE_BYTES),
      static_cast<int>(Counter::RANDOM_BYTES_REMOVED),
      static_cast<int>(Counter::BIT_ERRORS_CORRECTED),
      static_cast<int>(Counter::BIT_ERRORS_UNCORRECTED),
      TOTAL_BIT,
  };
  bool drawn = false;
  for (const int bit : SCREEN_ORDER) {
    if ((pending_ & (1u << bit)) == 0) continue;
    if (bit == LAST_LINE_BIT) {
      last_line_shown_ = true;
      draw_number({LAST_LINE_COLUMN + primary_line_width_ - NUMBER_WIDTH, PANEL_ROW},
                  static_cast<long>(last_line_));
    } else if (bit == TOTAL_BIT) {
      const std::uint16_t total = errors_total({counter_values_}, gap_count_);
      if (total == shown_total_) continue;
      shown_total_ = total;
      draw_number(ERRORS_TOTAL_CELL, static_cast<long>(total));
    } else if (bit == GAPS_BIT) {
      if (gap_count_ == shown_gap_count_) continue;
      shown_gap_count_ = gap_count_;
      draw_number(GAP_CELL, static_cast<long>(gap_count_));
    } else if (bit >= NAME_BIT_0) {
      const int source = bit - NAME_BIT_0;
      if (names_[source] == shown_names_[source]) continue;
      shown_names_[source] = names_[source];
      draw_name(source);
    } else if (bit >= LINE_BIT_0) {
      const int source = bit - LINE_BIT_0;
      if (line_values_[source] == shown_lines_[source]) continue;
      shown_lines_[source] = line_values_[source];
      draw_line(source);
    } else {
      if (counter_values_[bit] == shown_counters_[bit]) continue;
      shown_counters_[bit] = counter_values_[bit];
      draw_number(COUNTER_CELLS[bit], static_cast<long>(counter_values_[bit]));
    }
    drawn = true;
  }
  pending_ = 0;
  return drawn;
}

void StatisticsPanel::draw_number(PanelCell cell, long value) {
  console_.save_cursor();
  // A counter's label ends right before its cell: a number that fills the cell or more takes the
  // label's last column for a blank, so that it never touches the label's words.
  constexpr long FILLS_CELL = 1000;
  if (cell.row >= COUNTER_ROW && value >= FILLS_CELL) {
    console_.move_to(cell.column - 1, cell.row);
    console_.print(" %4ld", value);
  } else {
    console_.move_to(cell.column, cell.row);
    console_.print("%4ld", value);
  }
  console_.restore_cursor();
}

void StatisticsPanel::draw_line(int source) {
  const unsigned value = cell_value(line_values_[source]);
  const int width = std::max(NUMBER_WIDTH, digit_count(value));
  console_.save_cursor();
  console_.move_to(LINE_COLUMN, PANEL_ROW + source);
  console_.print("%*u", width, value);
  if (source == 0 && width != primary_line_width_) {
    // "of" and the last line move with the cell's new right edge; a narrower cell leaves the
    // row's old end behind it, which goes.
    console_.put(LINE_OF_TEXT);
    if (last_line_shown_) console_.print(LAST_LINE_CELL_TEXT, static_cast<long>(last_line_));
    if (width < primary_line_width_) console_.clear_to_end_of_line();
    primary_line_width_ = width;
  }
  console_.restore_cursor();
}

void StatisticsPanel::draw_name(int source) {
  console_.save_cursor();
  console_.move_to(NAME_COLUMN, PANEL_ROW + source);
  console_.print("%s", names_[source].c_str());
  console_.restore_cursor();
}

void StatisticsPanel::missing_byte_search(bool started) {
  if (!terminal_) return;
  if (started) {
    const std::chrono::nanoseconds now = clock_();
    // Due cells are drawn before the notice, from the same clock reading. This call may find the
    // terminal resized and clear terminal_, hence the second test of it below.
    redraw_if_due(now);
    if (!terminal_ || now < next_notice_) return;
    console_.write_highlighted(MISSING_BYTE_NOTICE);
    notice_shown_ = true;
    next_notice_ = now + REDRAW_INTERVAL;
  } else if (notice_shown_) {
    // Out at once, with what the search counted shown first: the notice must not stay on the
    // screen until some later output.
    notice_shown_ = false;
    // Waiting cells are drawn here without regard to the interval, which then restarts. Each cell
    // update restores the cursor, so it still stands at the start of the notice for the clearing
    // below.
    if (pending_ != 0 && draw_pending_cells()) next_redraw_ = clock_() + REDRAW_INTERVAL;
    console_.clear_to_end_of_line();
    console_.flush();
  }
}

bool StatisticsPanel::left_after_resize() {
  // Two unknown sizes compare equal, so a terminal that does not tell its size keeps its panel in
  // place.
  if (!screen_size_ || screen_size_() == drawn_on_) return false;
  // The cells may stand elsewhere now: nothing more is written in place.
  if (notice_shown_) console_.clear_to_end_of_line();
  notice_shown_ = false;
  // Nothing sets this back to true, so returning to the old size does not resume drawing, and
  // show_final takes its plain-text path.
  terminal_ = false;
  return true;
}

void StatisticsPanel::show_final(const repair::Counters& counters, std::uint16_t gap_count,
                                 std::uint16_t total) {
  if (terminal_ && !left_after_resize()) {
    draw_pending_cells();
    if (total != shown_total_) {
      shown_total_ = total;
      draw_number(ERRORS_TOTAL_CELL, static_cast<long>(total));
    }
    return;
  }
  std::optional<int> columns;
  if (console_.is_terminal() && screen_size_) {
    const std::optional<platform::ScreenSize> size = screen_size_();
    if (size && size->columns < LEAST_PANEL_SCREEN.columns) columns = size->columns;
  }
  print_plain(counters, gap_count, total, columns);
}

void StatisticsPanel::print_plain(const repair::Counters& counters, std::uint16_t gap_count,
                                  std::uint16_t total, std::optional<int> columns) {
  if (columns) {
    PanelValues values;
    values.names[0] = names_[0];
    values.names[1] = names_[1];
    values.lines[0] = line_values_[0];
    values.lines[1] = line_values_[1];
    values.last_line = last_line_;
    values.two_sources = two_sources_;
    values.counters.values = counters.values;
    values.gap_count = gap_count;
    values.errors_total = total;
    console_.put(narrow_panel_rows(values, *columns));
    return;
  }
  auto count = [&counters](Counter c) { return unsigned{counters[c]}; };
  console_.print(PRIMARY_ROW_TEXT, names_[0].c_str(), cell_value(line_values_[0]));
  console_.print(LAST_LINE_TEXT, static_cast<long>(last_line_));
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
