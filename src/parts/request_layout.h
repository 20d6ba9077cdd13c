// The layout of the request file, shared by its writer (the decoder) and its reader (the
// correction job), so that both sides agree on every column.
#pragma once

#include <string_view>

#include "parts/part_kinds.h"

namespace korvex::parts {

inline constexpr int MAX_RANGES = 100;       // ranges in one request file (the decoder's gap limit)
inline constexpr int RANGES_PER_LINE = 5;    // requested ranges per request line
inline constexpr int RANGE_TEXT_WIDTH = 14;  // "%07lX%07lX": first and last line number
inline constexpr int LINE_NUMBER_DIGITS = 7;    // hexadecimal digits of one line number
inline constexpr int REQUEST_MARK_COLUMN = 70;  // text column of "RQ"
inline constexpr std::string_view REQUEST_MARK = "RQ";

// Sequence values of the two closing lines after m request lines: they count on from five values
// per request line, one for each range it can hold, not from the request lines' own values.
constexpr int first_closing_sequence(int request_lines) {
  return RANGES_PER_LINE * request_lines + 1;
}
constexpr int second_closing_sequence(int request_lines) {
  return RANGES_PER_LINE * request_lines + 2;
}

}  // namespace korvex::parts
