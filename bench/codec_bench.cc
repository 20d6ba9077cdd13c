// Per-line costs of the codec kernels: encode_line, decode_line and both CRCs.
// Run side by side and repeated to compare changes; no test ever checks these times.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"
#include "repair/line_check.h"

namespace {

using korvex::codec::LINE_BUFFER_SIZE;
using korvex::codec::LineMode;
using korvex::codec::PAYLOAD_BYTES;
using korvex::codec::PAYLOAD_COLUMN;

std::array<std::uint8_t, PAYLOAD_BYTES> random_payload(std::uint32_t seed) {
  std::array<std::uint8_t, PAYLOAD_BYTES> p{};
  for (auto& b : p) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return p;
}

void BM_encode_line(benchmark::State& state) {
  const auto payload = random_payload(1);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  std::uint16_t seq = 0;
  for (auto _ : state) {
    std::memcpy(line.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
    korvex::codec::encode_line(LineMode::DATA, line.data(), seq);
    korvex::repair::append_check_chars(line.data());
    benchmark::DoNotOptimize(line);
    seq = (seq + 1) & 8191;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * PAYLOAD_BYTES);
}
BENCHMARK(BM_encode_line);

void BM_decode_line(benchmark::State& state) {
  const auto payload = random_payload(2);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> encoded{};
  std::memcpy(encoded.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
  korvex::codec::encode_line(LineMode::DATA, encoded.data(), 42);
  korvex::repair::append_check_chars(encoded.data());
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (auto _ : state) {
    line = encoded;
    benchmark::DoNotOptimize(korvex::repair::matches_check(line.data()));
    benchmark::DoNotOptimize(korvex::codec::decode_line(LineMode::DATA, line.data()));
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * PAYLOAD_BYTES);
}
BENCHMARK(BM_decode_line);

void BM_payload_crc(benchmark::State& state) {
  const auto payload = random_payload(3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvex::codec::payload_crc(payload.data()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_payload_crc);

void BM_payload_crc_bytewise(benchmark::State& state) {
  const auto payload = random_payload(3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvex::codec::payload_crc_update(
        korvex::codec::PAYLOAD_CRC_START, payload.data(), PAYLOAD_BYTES));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_payload_crc_bytewise);

void BM_line_crc(benchmark::State& state) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  const auto payload = random_payload(4);
  std::memcpy(line.data(), payload.data(), PAYLOAD_BYTES);
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvex::repair::line_crc(line.data()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_line_crc);

void BM_line_crc_bytewise(benchmark::State& state) {
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  const auto payload = random_payload(4);
  std::memcpy(line.data(), payload.data(), PAYLOAD_BYTES);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        korvex::repair::line_crc_update_bytewise(korvex::repair::CRC_START, line.data(), 76));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_line_crc_bytewise);

}  // namespace
