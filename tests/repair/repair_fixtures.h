// Lines as the encoder sends them and the single-character damage the channel does to them (the
// test kit's part-sequence model), held in the buffers the repairs work on; and the observer and
// counter sets that the repair tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/line_format.h"
#include "repair/counters.h"
#include "support/part_sequence.h"
#include "support/sample_data.h"

namespace korvex::repair::testing {

using Line = std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>;

struct SampleLine {
  std::string name;
  Line line;  // LINE_LENGTH characters, the terminator after them
};

// `text` (a line with its "\n", or without its line end) in a line buffer, the terminator after it.
inline Line buffer_of(const std::string& text) {
  Line line{};
  std::memcpy(line.data(), text.data(), std::min(text.size(), line.size() - 1));
  return line;
}

// The LINE_LENGTH characters of a line as sent.
inline std::string text_of(const Line& sent) {
  return std::string(reinterpret_cast<const char*>(sent.data()), codec::LINE_LENGTH);
}

// A data line from 72 payload bytes made by `byte_at`, finished like the encoder does.
template <typename F>
Line data_line(std::uint16_t sequence, F byte_at) {
  std::string payload(codec::PAYLOAD_BYTES, '\0');
  for (int i = 0; i < codec::PAYLOAD_BYTES; ++i) payload[i] = static_cast<char>(byte_at(i));
  return buffer_of(support::payload_line(payload, sequence));
}

// A text line from up to 72 characters, padded with blanks.
inline Line text_line(std::uint16_t sequence, const std::string& text) {
  return buffer_of(support::text_line(sequence, text));
}

// Data lines of different payloads (runs of one byte, counting, noise, all ones) and text lines
// such as a header and a trailer, all as sent.
inline std::vector<SampleLine> sample_lines() {
  support::Rng noise(20240611);
  return {
      {"zeros", data_line(0, [](int) { return 0; })},
      {"counting", data_line(17, [](int i) { return i; })},
      {"noise", data_line(4095, [&noise](int) { return noise.byte(); })},
      {"ones", data_line(codec::DATA_SEQUENCE_LIMIT - 1, [](int) { return 0xFF; })},
      {"header", text_line(codec::HEADER_SEQUENCE,
                           " KORVEX 102 REPORT.TXT 0001/0003 200 ORG 1994-03-12 10:22 48213")},
      {"trailer", text_line(8190, " KORVEX -- REPORT.L01 end of part 1 of 3 --")},
  };
}

// The line as sent with column `column` lost: 79 characters and the terminator.
inline Line delete_column(const Line& sent, int column) {
  std::string text = text_of(sent);
  support::apply_hit(
      text, {.kind = support::CharDamage::LOST, .column = static_cast<std::size_t>(column)});
  return buffer_of(text);
}

// The line as sent with `byte` added before column `column`: 81 characters and the terminator.
inline Line insert_before(const Line& sent, int column, std::uint8_t byte) {
  std::string text = text_of(sent);
  support::apply_hit(text, {.kind = support::CharDamage::ADDED,
                            .column = static_cast<std::size_t>(column),
                            .value = byte});
  return buffer_of(text);
}

// The first and the last column of the run of equal characters that holds `column`.
inline int run_start(const Line& line, int column) {
  while (column > 0 && line[column - 1] == line[column]) --column;
  return column;
}
inline int run_end(const Line& line, int column, int last) {
  while (column < last && line[column + 1] == line[column]) ++column;
  return column;
}

// Records what a repair tells the panel, in order.
class RecordingObserver : public RepairObserver {
 public:
  std::vector<std::string> events;
  void counter_changed(Counter counter, std::uint16_t value) override {
    events.push_back("counter " + std::to_string(static_cast<int>(counter)) + "=" +
                     std::to_string(value));
  }
  void missing_byte_search(bool started) override {
    events.push_back(started ? "search start" : "search end");
  }
};

// The counters as an array, so a whole set can be compared at once.
inline std::array<std::uint16_t, COUNTER_COUNT> counts_with(Counter counter, int value) {
  std::array<std::uint16_t, COUNTER_COUNT> counts{};
  counts[static_cast<int>(counter)] = static_cast<std::uint16_t>(value);
  return counts;
}

}  // namespace korvex::repair::testing
