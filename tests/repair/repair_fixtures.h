// Lines as the encoder sends them, the single-character damage the channel does to them, and the
// observer and counter sets that the repair tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "repair/counters.h"
#include "support/sample_data.h"

namespace korvex::repair::testing {

using Line = std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>;

struct SampleLine {
  std::string name;
  Line line;  // LINE_LENGTH characters, the terminator after them
};

// A data line from 72 payload bytes made by `byte_at`, finished like the encoder does.
template <typename F>
Line data_line(std::uint16_t sequence, F byte_at) {
  Line line{};
  for (int i = 0; i < codec::PAYLOAD_BYTES; ++i) {
    line[codec::PAYLOAD_COLUMN + i] = static_cast<std::uint8_t>(byte_at(i));
  }
  codec::encode_line(codec::LineMode::DATA, line.data(), sequence);
  codec::append_check_chars(line.data());
  return line;
}

// A text line from up to 72 characters, padded with blanks.
inline Line text_line(std::uint16_t sequence, const std::string& text) {
  Line line{};
  for (int i = 0; i < codec::PAYLOAD_BYTES; ++i) {
    line[codec::PAYLOAD_COLUMN + i] =
        static_cast<std::uint8_t>(i < static_cast<int>(text.size()) ? text[i] : ' ');
  }
  codec::encode_line(codec::LineMode::TEXT, line.data(), sequence);
  codec::append_check_chars(line.data());
  return line;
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
  Line line{};
  std::memcpy(line.data(), sent.data(), column);
  std::memcpy(line.data() + column, sent.data() + column + 1, codec::LINE_LENGTH - column);
  return line;
}

// The line as sent with `byte` added before column `column`: 81 characters and the terminator.
inline Line insert_before(const Line& sent, int column, std::uint8_t byte) {
  Line line{};
  std::memcpy(line.data(), sent.data(), column);
  line[column] = byte;
  std::memcpy(line.data() + column + 1, sent.data() + column, codec::LINE_LENGTH + 1 - column);
  return line;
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
