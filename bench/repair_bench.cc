// The three repairs of single-character damage: the computed missing-byte search beside the plain
// one, the extra-byte search, and a bit-error correction with the table file loaded.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "codec/alphabet.h"
#include "codec/line_check.h"
#include "codec/line_format.h"
#include "decoder/decode_events.h"
#include "decoder/table_file_reader.h"
#include "platform/paths.h"
#include "repair/bit_error.h"
#include "repair/extra_byte.h"
#include "repair/missing_byte.h"
#include "repair/table_file.h"

namespace {

using namespace korvex;
using Line = std::array<std::uint8_t, codec::LINE_BUFFER_SIZE>;

// The generator is seeded and mt19937 is fixed by the standard, so one seed gives the same line
// each time. bm_insert_lost_at_30 relies on this when it builds sent_line(7) again to compare. The
// check characters go on last because they are computed from the content columns.
Line sent_line(unsigned seed) {
  std::mt19937 random(seed);
  Line line{};
  for (int c = 0; c < codec::CONTENT_COLUMNS; ++c) {
    line[c] = codec::ALPHABET[random() % codec::RADIX];
  }
  codec::append_check_chars(line.data());
  return line;
}

// Columns before the lost one stay and those after it move one to the left: with column 30,
// columns 0 to 29 are kept and column 31 lands in 30. The second copy reads up to index
// LINE_LENGTH, so the buffer must be longer than a line.
Line without_column(const Line& sent, int column) {
  Line line{};
  std::memcpy(line.data(), sent.data(), column);
  std::memcpy(line.data() + column, sent.data() + column + 1, codec::LINE_LENGTH - column);
  return line;
}

// A 79-character line that no insertion explains, with a check value below 2^22 so that the
// computed search does its full work too: two characters lost.
Line unexplained_short_line() {
  for (unsigned seed = 1;; ++seed) {
    // Column 40 goes first so that both numbers are columns of the sent line; taking 10 first
    // would shift the second loss to sent column 41.
    const Line line = without_column(without_column(sent_line(seed), 40), 10);
    if (codec::check_value(line.data(), 75, 76, 77) < (1u << 22) &&
        repair::find_missing_byte(line.data()).column < 0) {
      return line;
    }
  }
}

template <repair::MissingByteRepair (*insert)(std::uint8_t*, repair::Counters&, codec::LineMode)>
void bm_insert_nothing_matches(benchmark::State& state) {
  Line line = unexplained_short_line();
  repair::Counters counters;
  for (auto _ : state) {
    benchmark::DoNotOptimize(insert(line.data(), counters, codec::LineMode::DATA));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_insert_nothing_matches<repair::insert_missing_byte>)
    ->Name("InsertMissingByte/NothingMatches/computed");
BENCHMARK(bm_insert_nothing_matches<repair::insert_missing_byte_reference>)
    ->Name("InsertMissingByte/NothingMatches/plain");

template <repair::MissingByteRepair (*insert)(std::uint8_t*, repair::Counters&, codec::LineMode)>
void bm_insert_lost_at_30(benchmark::State& state) {
  const Line received = without_column(sent_line(7), 30);
  repair::Counters counters;
  Line line;
  for (auto _ : state) {
    line = received;
    benchmark::DoNotOptimize(insert(line.data(), counters, codec::LineMode::DATA));
    benchmark::ClobberMemory();
  }
  if (line != sent_line(7)) state.SkipWithError("the line did not come back");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_insert_lost_at_30<repair::insert_missing_byte>)
    ->Name("InsertMissingByte/LostAtColumn30/computed");
BENCHMARK(bm_insert_lost_at_30<repair::insert_missing_byte_reference>)
    ->Name("InsertMissingByte/LostAtColumn30/plain");

// An 81-character line with a run at every other column and nothing that one removal explains:
// every duplicate and every random candidate is tried.
template <repair::ExtraByteRepair (*remove)(std::uint8_t*, repair::Counters&)>
void bm_remove_nothing_matches(benchmark::State& state) {
  Line line{};
  // Columns 0 and 1 get alphabet index 1, columns 2 and 3 index 2, up to 7 for columns 12 and 13,
  // then 1 again. Neighbouring pairs differ, so no run is longer than two; column 80 stands alone.
  for (int c = 0; c < 81; ++c) line[c] = codec::ALPHABET[(c / 2) % 7 + 1];
  repair::Counters counters;
  // An error set before the loop keeps it from running, so a line that matches gives no misleading
  // time.
  if (repair::find_extra_byte(line.data()).column >= 0) state.SkipWithError("the line matches");
  for (auto _ : state) {
    benchmark::DoNotOptimize(remove(line.data(), counters));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bm_remove_nothing_matches<repair::remove_extra_byte>)
    ->Name("RemoveExtraByte/NothingMatches/computed");
BENCHMARK(bm_remove_nothing_matches<repair::remove_extra_byte_reference>)
    ->Name("RemoveExtraByte/NothingMatches/plain");

void bm_correct_bit_error(benchmark::State& state) {
  const auto directory = std::filesystem::temp_directory_path() /
                         ("korvex_repair_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(directory);
  const auto bytes = repair::make_table_file();
  std::FILE* file = std::fopen((directory / "KORVEX.OVL").c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    state.SkipWithError("cannot write the table file");
  }
  if (file != nullptr) std::fclose(file);
  repair::Counters counters;
  repair::BitTable table;
  platform::DirectoryIndex names("", {});
  decoder::DecodeEvents events;
  decoder::TableFileReader table_file(names, directory.string(), events);
  repair::RepairContext context{counters, table, table_file};
  Line damaged = sent_line(3);
  damaged[33] ^= 0x24;
  Line line = damaged;
  repair::correct_bit_error(line.data(), context);  // loads the table
  if (!table.loaded()) state.SkipWithError("the table file did not load");
  for (auto _ : state) {
    line = damaged;
    benchmark::DoNotOptimize(repair::correct_bit_error(line.data(), context));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(directory);
}
BENCHMARK(bm_correct_bit_error)->Name("CorrectBitError/OneAlteredCharacter");

}  // namespace
