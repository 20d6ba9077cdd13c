// Throughput of the platform's text streams: read_line over a part file with CR LF line ends,
// and text-mode writes of 80-character lines. Compare runs side by side; no test checks a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

using korvex::platform::FileMode;
using korvex::platform::LineReader;
using korvex::platform::OutputFile;

constexpr int LINE_COUNT = 100000;
constexpr std::size_t LINE_LENGTH = 80;  // 79 characters and the newline

std::string bench_path(const char* name) { return std::string("/tmp/korvex_bench_") + name; }

std::string make_part_file() {
  const std::string path = bench_path("part.l01");
  auto out = OutputFile::create(path, FileMode::TEXT, 8192);
  std::string line(LINE_LENGTH - 1, 'x');
  line += '\n';
  for (int i = 0; i < LINE_COUNT; ++i) out->write(line.data(), line.size());
  out->close();
  return path;
}

void BM_read_line(benchmark::State& state) {
  const std::string path = make_part_file();
  const auto buffer_size = static_cast<std::size_t>(state.range(0));
  std::uint8_t line[155];
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto reader = LineReader::open(path, buffer_size);
    int n;
    while ((n = reader->read_line(line, sizeof line)) > 0) bytes += n + 1;  // CR LF on disk
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(bytes);
  korvex::platform::remove_file(path);
}
BENCHMARK(BM_read_line)->Arg(512)->Arg(8192);

void BM_write_text_lines(benchmark::State& state) {
  const std::string path = bench_path("out.l01");
  std::string line(LINE_LENGTH - 1, 'y');
  line += '\n';
  for (auto _ : state) {
    auto out = OutputFile::create(path, FileMode::TEXT, 8192);
    for (int i = 0; i < LINE_COUNT; ++i) out->write(line.data(), line.size());
    benchmark::DoNotOptimize(out->close());
  }
  state.SetBytesProcessed(state.iterations() * LINE_COUNT * (LINE_LENGTH + 1));
  korvex::platform::remove_file(path);
}
BENCHMARK(BM_write_text_lines);

}  // namespace
