// What the statistics panel costs per change a decode makes: counter changes through the repair
// observer and line numbers, on a terminal (cells written to /dev/null) and off one, and one
// reading of the monotonic clock that paces the redraws.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "decoder/statistics_panel.h"
#include "platform/console.h"
#include "platform/monotonic_clock.h"
#include "repair/counters.h"

namespace {

using korvex::decoder::StatisticsPanel;
using korvex::platform::Console;
using korvex::platform::ConsoleOptions;

// A console whose output goes to /dev/null; a terminal or not, as asked.
struct NullConsole {
  explicit NullConsole(bool terminal)
      : sink(std::fopen("/dev/null", "w+")),
        console(sink, sink, sink, ConsoleOptions{.terminal = terminal}) {}
  ~NullConsole() { std::fclose(sink); }
  std::FILE* sink;
  Console console;
};

// Argument: 1 on a terminal, 0 off one.
void BM_counter_changes(benchmark::State& state) {
  NullConsole screen(state.range(0) != 0);
  StatisticsPanel panel(screen.console, &korvex::platform::monotonic_now);
  panel.print_panel("REPORT.L01", std::nullopt);
  korvex::repair::Counters counters;
  counters.observer = &panel;
  for (auto _ : state) {
    korvex::repair::bump_counter(counters, korvex::repair::Counter::LINE_CORRUPTIONS);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_line_numbers(benchmark::State& state) {
  NullConsole screen(state.range(0) != 0);
  StatisticsPanel panel(screen.console, &korvex::platform::monotonic_now);
  panel.print_panel("REPORT.L01", std::nullopt);
  std::int64_t line = 0;
  for (auto _ : state) {
    panel.show_line_number(0, line++);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_monotonic_now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(korvex::platform::monotonic_now());
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_counter_changes)->ArgName("terminal")->Arg(1)->Arg(0);
BENCHMARK(BM_line_numbers)->ArgName("terminal")->Arg(1)->Arg(0);
BENCHMARK(BM_monotonic_now);

}  // namespace
