// The encode job of a 9,999,999-byte file (the largest a header holds) into parts of 8192 lines,
// without recovery files and with "-r 10", side by side; and the recovery encode alone on the
// same data lines. Throughput is counted in bytes of the data file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encoder/encode_job.h"
#include "platform/console.h"
#include "recovery/recovery_encoder.h"
#include "recovery/recovery_layout.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FILE_SIZE = 9'999'999;

std::string random_data() {
  std::mt19937 random(13);
  std::string data(FILE_SIZE, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  return data;
}

// The whole job as the user runs it, "korvex SOURCE.BIN -s 8192 [-r 10]", in a directory of its
// own; the overwrite questions are answered yes, as with "--force".
void encode_job(benchmark::State& state) {
  const int percent = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "korvex-bench-recovery-encode";
  fs::remove_all(dir);
  fs::create_directory(dir);
  std::ofstream(dir / "SOURCE.BIN", std::ios::binary) << random_data();

  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  std::FILE* sink = std::fopen("/dev/null", "w+");
  korvex::platform::ConsoleOptions options;
  options.assume_yes = true;
  korvex::platform::Console console(sink, sink, sink, options);
  korvex::encoder::EncodeJob job;
  job.full_path = "SOURCE.BIN";
  job.data_name = "SOURCE.BIN";
  job.base_name = "SOURCE";
  job.lines_per_part = 8192;
  job.recovery_percent = percent;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvex::encoder::encode_file(job, console));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
  std::fclose(sink);
  fs::current_path(previous);
  fs::remove_all(dir);
}
BENCHMARK(encode_job)->ArgName("percent")->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// The recovery lines and the digest alone, fed in the part writer's blocks of 512 lines.
void recovery_encode(benchmark::State& state) {
  using namespace korvex::recovery;
  const int percent = static_cast<int>(state.range(0));
  std::string data = random_data();
  const std::int64_t lines = (std::int64_t{FILE_SIZE} + SHARD_BYTES - 1) / SHARD_BYTES;
  data.resize(std::size_t(lines) * SHARD_BYTES, '\0');
  const RecoveryLayout layout = plan_layout(lines, recovery_line_count(lines, percent));
  const auto* blocks = reinterpret_cast<const std::uint8_t*>(data.data());
  constexpr std::int64_t BLOCK = 512;
  for (auto _ : state) {
    RecoveryEncoder encoder(layout, FILE_SIZE);
    for (std::int64_t first = 0; first < lines; first += BLOCK) {
      encoder.add_lines(first, blocks + first * SHARD_BYTES, std::min(BLOCK, lines - first));
    }
    FileDigest digest{};
    benchmark::DoNotOptimize(encoder.finish_digest(digest));
    benchmark::DoNotOptimize(encoder.recovery_lines().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(recovery_encode)
    ->ArgName("percent")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
