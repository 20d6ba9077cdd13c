// The whole decode job on a 9 MB file encoded into parts: clean, and with 1% of its lines
// damaged by single-character faults. Throughput is counted in bytes of the restored file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/decode_run.h"
#include "encoder/encode_job.h"
#include "platform/console.h"
#include "platform/files.h"
#include "repair/table_file.h"

namespace {

namespace fs = std::filesystem;
using korvex::platform::Console;

constexpr std::size_t FILE_SIZE = 9 * 1024 * 1024;
constexpr int LINES_PER_PART = 1000;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A console that writes to /dev/null and reads no key.
struct QuietConsole {
  std::FILE* sink = std::fopen("/dev/null", "w+");
  Console console{sink, sink, sink, korvex::platform::ConsoleOptions{}};
  ~QuietConsole() { std::fclose(sink); }
};

// A directory with REPORT.L01, ... of a 9 MB file and the table file; with `damaged`, one line
// in a hundred has lost, doubled or gained a character or had bits altered.
class Fixture {
 public:
  explicit Fixture(bool damaged) {
    dir_ = fs::temp_directory_path() / (damaged ? "korvex-bench-damaged" : "korvex-bench-clean");
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    std::mt19937 random(5);
    std::string data(FILE_SIZE, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    std::ofstream(dir_ / "SOURCE.BIN", std::ios::binary) << data;
    static constexpr auto TABLE = korvex::repair::make_table_file();
    std::ofstream(dir_ / "KORVEX.OVL", std::ios::binary)
        .write(reinterpret_cast<const char*>(TABLE.data()), TABLE.size());

    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    QuietConsole quiet;
    korvex::encoder::encode_file({"SOURCE.BIN", "REPORT.TXT", "REPORT", LINES_PER_PART, 8192},
                                 quiet.console);
    if (damaged) damage_parts(random);
    fs::current_path(previous);
  }
  ~Fixture() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }
  int damaged_lines() const { return damaged_lines_; }

 private:
  void damage_parts(std::mt19937& random) {
    for (int part = 1;; ++part) {
      char name[32];
      std::snprintf(name, sizeof name, "REPORT.L%02X", part);
      if (!fs::exists(name)) break;
      std::string bytes = read_file(name);
      std::string out;
      std::size_t at = 0;
      for (int line = 0; at < bytes.size(); ++line) {
        const std::size_t end = bytes.find("\r\n", at) + 2;
        std::string text = bytes.substr(at, end - at);
        at = end;
        // Data lines only (80 characters and CR LF; not the header or the trailer), one in a
        // hundred.
        const bool data_line = line > 0 && text.size() == 81 && text.compare(4, 7, " KORVEX") != 0;
        if (data_line && random() % 100 == 0) {
          ++damaged_lines_;
          const int column = static_cast<int>(random() % 76);
          switch (random() % 4) {
            case 0:
              text.erase(column, 1);
              break;  // lost
            case 1:
              text.insert(column, 1, text[column]);
              break;  // doubled
            case 2:
              text.insert(column, 1, '\x01');
              break;  // added
            default: {
              // Altered bits; a byte that became a line end would split the line in two.
              char altered = static_cast<char>(text[column] ^ 0x24);
              if (altered == '\n' || altered == '\r')
                altered = static_cast<char>(text[column] ^ 0x42);
              text[column] = altered;
              break;
            }
          }
        }
        out += text;
      }
      std::ofstream(name, std::ios::binary) << out;
    }
  }

  fs::path dir_;
  int damaged_lines_ = 0;
};

void decode_once(benchmark::State& state, const Fixture& fixture) {
  state.PauseTiming();
  fs::remove(fixture.dir() / "REPORT.TXT");
  QuietConsole quiet;
  korvex::decoder::DecodeJob job;
  job.base_name = "REPORT";
  job.buffer_size = 8192;
  state.ResumeTiming();
  const int result = static_cast<int>(korvex::decoder::decode_run(job, quiet.console));
  if (result != 0) state.SkipWithError("the decode left gaps");
}

void run_decode(benchmark::State& state, bool damaged) {
  const Fixture fixture(damaged);
  const fs::path previous = fs::current_path();
  fs::current_path(fixture.dir());
  for (auto _ : state) decode_once(state, fixture);
  if (read_file(fixture.dir() / "REPORT.TXT") != read_file(fixture.dir() / "SOURCE.BIN")) {
    state.SkipWithError("the restored file differs");
  }
  fs::current_path(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
  state.counters["damaged_lines"] = fixture.damaged_lines();
}

void BM_decode_clean(benchmark::State& state) { run_decode(state, false); }
void BM_decode_one_percent_damaged(benchmark::State& state) { run_decode(state, true); }

BENCHMARK(BM_decode_clean)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_decode_one_percent_damaged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
