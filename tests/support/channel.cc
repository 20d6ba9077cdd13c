// The channel model of the test kit: its random choices all drawn from the seeded generator, in
// a fixed order, so that a seed names one channel on every platform.
// Linked into every test program through korvex_test_support.
#include "support/channel.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "parts/header_line.h"

namespace korvex::support {

bool header_in_reach(const std::vector<std::string>& lines, const std::string& header) {
  std::size_t read = 0;
  for (const std::string& line : lines) {
    if (line == header) return read < parts::HEADER_SEARCH_LINES;
    read += (content_size(line) + 1 + parts::HEADER_READ_LIMIT - 1) / parts::HEADER_READ_LIMIT;
    if (read >= parts::HEADER_SEARCH_LINES) return false;
  }
  return false;
}

bool splits_line(const std::string& line, std::size_t column, unsigned byte) {
  return byte == '\n' || (byte == '\r' && column + 1 == content_size(line));
}

CharHit Channel::random_hit(CharDamage kind, const std::string& line) {
  CharHit hit;
  hit.kind = kind;
  const std::size_t size = content_size(line);
  switch (kind) {
    case CharDamage::ALTERED:
      hit.column = rng_.below(size);
      do {
        hit.value = static_cast<std::uint8_t>(rng_.between(1, 255));
      } while (
          splits_line(line, hit.column, static_cast<std::uint8_t>(line[hit.column]) ^ hit.value));
      break;
    case CharDamage::LOST:
    case CharDamage::DOUBLED:
      hit.column = rng_.below(size);
      break;
    case CharDamage::ADDED:
      hit.column = rng_.below(size + 1);
      do {
        hit.value = static_cast<std::uint8_t>(rng_.next());
      } while (hit.value == '\n');
      break;
    case CharDamage::STARRED:
      hit.column = 0;
      break;
  }
  return hit;
}

ChannelRecord Channel::mixed(std::vector<Part>& parts, const ChannelRates& rates) {
  ChannelRecord record;
  std::vector<Part> sent;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    Part& part = parts[p];
    part.numbers.resize(part.lines.size(), -1);
    std::vector<bool>& arrived = record.arrived.emplace_back(part.lines.size(), false);
    if (rng_.chance(rates.part_lost)) {
      ++record.parts_lost;
      record.damaged_lines += static_cast<int>(part.lines.size());
      if (p == 0) record.first_part_lost = record.first_header_hit = true;
      continue;
    }
    std::vector<std::string> lines;
    std::vector<std::int64_t> numbers;
    auto take = [&](std::string line, std::int64_t number) {
      lines.push_back(std::move(line));
      numbers.push_back(number);
    };
    if (rng_.chance(rates.mail_headers)) {
      const long junk = rng_.between(1, 8);
      for (long j = 0; j < junk; ++j) take(junk_line(), -1);
      record.damaged_lines += static_cast<int>(junk);
    }
    for (std::size_t i = 0; i < part.lines.size();) {
      if (rng_.chance(rates.stretch_lost)) {
        const std::size_t count = std::min<std::size_t>(rng_.between(1, 12), part.lines.size() - i);
        if (p == 0 && i == 0) record.first_header_hit = true;
        ++record.stretches_lost;
        record.damaged_lines += static_cast<int>(count);
        i += count;
        continue;
      }
      if (rng_.chance(rates.stretch_twice)) {
        const std::size_t count = std::min<std::size_t>(rng_.between(1, 12), part.lines.size() - i);
        for (std::size_t k = 0; k < count; ++k) take(part.lines[i + k], part.numbers[i + k]);
        ++record.stretches_twice;
        for (std::size_t k = 0; k < count; ++k) take(part.lines[i + k], -1);
        std::fill_n(arrived.begin() + static_cast<long>(i), count, true);
        i += count;
        continue;
      }
      std::string line = part.lines[i];
      if (rng_.chance(rates.char_damage) && content_size(line) > 0) {
        CharDamage kind = ALL_CHAR_DAMAGES[rng_.below(4)];
        if (can_star(line) && rng_.chance(0.5)) kind = CharDamage::STARRED;
        apply_hit(line, random_hit(kind, line));
        ++record.char_hits;
        ++record.damaged_lines;
        if (p == 0 && i == 0) record.first_header_hit = true;
      } else {
        arrived[i] = true;
      }
      take(std::move(line), part.numbers[i]);
      ++i;
    }
    if (!header_in_reach(lines, part.lines[0])) {
      arrived[0] = false;
      if (p == 0) record.first_header_hit = true;
    }
    part.lines = std::move(lines);
    part.numbers = std::move(numbers);
    if (rng_.chance(rates.lf_only)) part.crlf = false;
    sent.push_back(std::move(part));
  }
  parts = std::move(sent);
  return record;
}

std::string Channel::junk_line() {
  static constexpr const char* SAMPLES[] = {"From: DL1ABC@DB0XYZ.#BAY.DEU.EU",
                                            "To: ALL@EU",
                                            "Subject: REPORT.L01 1/3",
                                            "R:230506/1020Z @:DB0XYZ.#BAY.DEU.EU",
                                            "",
                                            "Msg #4711  Bulletin",
                                            "de DL1ABC >"};
  std::string line = SAMPLES[rng_.below(std::size(SAMPLES))];
  if (rng_.chance(0.2)) line = std::string(static_cast<std::size_t>(rng_.between(90, 200)), 'x');
  return line + "\n";
}

int channel_scale() {
  const char* value = std::getenv("KORVEX_CHANNEL_SCALE");
  const int scale = value == nullptr ? 1 : std::atoi(value);
  return scale < 1 ? 1 : scale;
}

int channel_runs(int runs) {
#if defined(__SANITIZE_ADDRESS__)
  runs = std::max(1, runs / 4);
#endif
  return runs * channel_scale();
}

}  // namespace korvex::support
