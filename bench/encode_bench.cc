// The whole encode job on a 9 MB file into parts of 8192 lines, as the user runs it.
// Throughput is counted in bytes of the data file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "encoder/encode_job.h"
#include "platform/console.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FILE_SIZE = 9 * 1024 * 1024;

void encode_job(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "korvex-bench-encode";
  fs::remove_all(dir);
  fs::create_directory(dir);
  std::mt19937 random(11);
  std::string data(FILE_SIZE, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  std::ofstream(dir / "SOURCE.BIN", std::ios::binary) << data;

  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  std::FILE* sink = std::fopen("/dev/null", "w+");
  korvex::platform::Console console(sink, sink, sink, korvex::platform::ConsoleOptions{});
  korvex::encoder::EncodeJob job;
  job.full_path = "SOURCE.BIN";
  job.data_name = "SOURCE.BIN";
  job.base_name = "SOURCE";
  job.lines_per_part = 8192;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove("SOURCE.L01");  // else the job would ask before overwriting it
    state.ResumeTiming();
    benchmark::DoNotOptimize(korvex::encoder::encode_file(job, console));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
  std::fclose(sink);
  fs::current_path(previous);
  fs::remove_all(dir);
}
BENCHMARK(encode_job)->Unit(benchmark::kMillisecond);

}  // namespace
