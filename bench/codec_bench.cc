// Per-line costs of the codec kernels: encode_line, decode_line, group writing and both CRCs,
// each beside its plain reference form. Run side by side and repeated; no test checks a time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/alphabet.h"
#include "codec/crc_fold.h"
#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"
#include "reference/reference_kernels.h"

namespace {

using korvex::codec::LINE_BUFFER_SIZE;
using korvex::codec::LINE_LENGTH;
using korvex::codec::LineMode;
using korvex::codec::PAYLOAD_BYTES;
using korvex::codec::PAYLOAD_COLUMN;
namespace reference = korvex::reference;

constexpr int BLOCK_LINES = 1000;  // lines per pass of the streaming benchmarks (72 KB of file)

// The seed fixes the whole sequence, so repeated runs, and a kernel and its reference, get
// identical input. A count of zero gives an empty vector.
std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) {
    // The step wraps modulo 2^32, which is well defined for unsigned arithmetic. From seed 1 the
    // state becomes 1015568748 and the byte taken from it is 60.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of a generator with a power-of-two modulus repeat
    // after very short periods.
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

std::array<std::uint8_t, PAYLOAD_BYTES> random_payload(std::uint32_t seed) {
  std::array<std::uint8_t, PAYLOAD_BYTES> p{};
  const auto bytes = random_bytes(PAYLOAD_BYTES, seed);
  std::copy(bytes.begin(), bytes.end(), p.begin());
  return p;
}

// BLOCK_LINES well-formed data lines of random payload, 80 bytes each.
std::vector<std::uint8_t> encoded_block() {
  // The std::size_t factor makes the product std::size_t instead of int. Payload k starts at
  // PAYLOAD_BYTES * k, so the block is consumed exactly by the loop below.
  const auto data = random_bytes(std::size_t{PAYLOAD_BYTES} * BLOCK_LINES, 5);
  std::vector<std::uint8_t> lines(std::size_t{LINE_LENGTH} * BLOCK_LINES);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (int k = 0; k < BLOCK_LINES; ++k) {
    std::memcpy(line.data() + PAYLOAD_COLUMN, data.data() + PAYLOAD_BYTES * k, PAYLOAD_BYTES);
    korvex::codec::encode_line(LineMode::DATA, line.data(), static_cast<std::uint16_t>(k % 200));
    // The check characters cover the encoded columns, so they can be made only after encode_line
    // has filled them.
    korvex::codec::append_check_chars(line.data());
    std::memcpy(lines.data() + LINE_LENGTH * k, line.data(), LINE_LENGTH);
  }
  return lines;
}

// One line as the writers make it: payload in, encode_line, check characters.
template <bool REFERENCE>
void BM_encode_line(benchmark::State& state) {
  const auto payload = random_payload(1);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  std::uint16_t seq = 0;
  for (auto _ : state) {
    // Encoding happens in place, so the buffer holds the previous pass's characters and the
    // payload must be put back each time. This copy is part of the measured cost in both forms.
    std::memcpy(line.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
    // The choice is made at compile time, so neither form pays for a branch inside the timed loop.
    if constexpr (REFERENCE) {
      reference::encode_line(LineMode::DATA, line.data(), seq);
      reference::append_check_chars(line.data());
    } else {
      korvex::codec::encode_line(LineMode::DATA, line.data(), seq);
      korvex::codec::append_check_chars(line.data());
    }
    // Marks the whole array as used; otherwise the compiler could drop the stores that are being
    // measured.
    benchmark::DoNotOptimize(line);
    // A changing number keeps the encoder from being specialised for one constant. The mask makes
    // 8191 wrap to 0, so the value stays within 13 bits.
    seq = (seq + 1) & 8191;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * PAYLOAD_BYTES);
}
BENCHMARK(BM_encode_line<false>)->Name("BM_encode_line");
BENCHMARK(BM_encode_line<true>)->Name("BM_encode_line_reference");

// One received line: the line check, then decode_line.
template <bool REFERENCE>
void BM_decode_line(benchmark::State& state) {
  const auto payload = random_payload(2);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> encoded{};
  std::memcpy(encoded.data() + PAYLOAD_COLUMN, payload.data(), PAYLOAD_BYTES);
  // The same encoder prepares the input for both forms, so they decode the identical line. Number
  // 42 is not compared here; BM_decode_stream checks decoded numbers.
  korvex::codec::encode_line(LineMode::DATA, encoded.data(), 42);
  korvex::codec::append_check_chars(encoded.data());
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (auto _ : state) {
    // decode_line overwrites the line with its payload, so every pass needs a fresh encoded copy.
    // Without it the second pass would check and decode bytes that are already decoded.
    line = encoded;
    if constexpr (REFERENCE) {
      // The reference form computes the CRC of the line and compares it with the value held in
      // columns 76 to 78. It has to come before decode_line, which rewrites the columns under the
      // CRC.
      benchmark::DoNotOptimize(reference::line_crc(line.data()) ==
                               korvex::codec::check_value(line.data(), 76, 77, 78));
      benchmark::DoNotOptimize(reference::decode_line(LineMode::DATA, line.data()));
    } else {
      benchmark::DoNotOptimize(korvex::codec::matches_check(line.data()));
      benchmark::DoNotOptimize(korvex::codec::decode_line(LineMode::DATA, line.data()));
    }
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * PAYLOAD_BYTES);
}
BENCHMARK(BM_decode_line<false>)->Name("BM_decode_line");
BENCHMARK(BM_decode_line<true>)->Name("BM_decode_line_reference");

// The encode job's inner loop over 72 KB of random file: block into the line buffer, encode,
// check characters, line into the output buffer. Counted per line.
void BM_encode_stream(benchmark::State& state) {
  const auto data = random_bytes(std::size_t{PAYLOAD_BYTES} * BLOCK_LINES, 3);
  std::vector<std::uint8_t> out(std::size_t{LINE_LENGTH} * BLOCK_LINES);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  for (auto _ : state) {
    // One benchmark iteration is a full pass of BLOCK_LINES lines, which is why the item and byte
    // totals below are multiplied by it.
    for (int k = 0; k < BLOCK_LINES; ++k) {
      std::memcpy(line.data() + PAYLOAD_COLUMN, data.data() + PAYLOAD_BYTES * k, PAYLOAD_BYTES);
      korvex::codec::encode_line(LineMode::DATA, line.data(), static_cast<std::uint16_t>(k % 200));
      korvex::codec::append_check_chars(line.data());
      std::memcpy(out.data() + LINE_LENGTH * k, line.data(), LINE_LENGTH);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * BLOCK_LINES);
  state.SetBytesProcessed(state.iterations() * BLOCK_LINES * PAYLOAD_BYTES);
}
BENCHMARK(BM_encode_stream);

// The decoder's inner loop over 1000 received lines: line into the line buffer, the line check,
// decode_line, payload into the output buffer. Counted per line.
void BM_decode_stream(benchmark::State& state) {
  const auto lines = encoded_block();
  std::vector<std::uint8_t> out(std::size_t{PAYLOAD_BYTES} * BLOCK_LINES);
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  int bad = 0;
  for (auto _ : state) {
    for (int k = 0; k < BLOCK_LINES; ++k) {
      // Decoding works on this copy, so the encoded block stays intact and each later pass reads
      // the same lines.
      std::memcpy(line.data(), lines.data() + LINE_LENGTH * k, LINE_LENGTH);
      bad += !korvex::codec::matches_check(line.data());
      // decode_line returns the line's sequence number, compared here with the one encoded_block
      // gave it. A line can add two to the count: one for its check and one for its number.
      bad += korvex::codec::decode_line(LineMode::DATA, line.data()) != k % 200;
      std::memcpy(out.data() + PAYLOAD_BYTES * k, line.data() + PAYLOAD_COLUMN, PAYLOAD_BYTES);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Tested after the timed loop, so reporting costs nothing in the measurement. Any nonzero count
  // turns the result into an error instead of a time for wrong output.
  if (bad != 0) state.SkipWithError("a clean line did not decode");
  state.SetItemsProcessed(state.iterations() * BLOCK_LINES);
  state.SetBytesProcessed(state.iterations() * BLOCK_LINES * PAYLOAD_BYTES);
}
BENCHMARK(BM_decode_stream);

// The 19 groups of a line, through the pair table or by division.
template <bool REFERENCE>
void BM_write_groups(benchmark::State& state) {
  // Four bytes for each of 19 groups in 64 lines: 4864 bytes, giving 1216 values.
  const auto bytes = random_bytes(4 * 19 * 64, 6);
  std::array<std::uint32_t, 19 * 64> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Copying the bytes avoids alignment and aliasing trouble. The value depends on the host's
    // byte order, which does not matter for random input.
    std::memcpy(&values[i], bytes.data() + 4 * i, 4);
    // Clears the top bit, so each group value lies between 0 and 2147483647.
    values[i] &= 0x7FFFFFFF;
  }
  std::array<std::uint8_t, 76> out{};
  std::size_t at = 0;
  for (auto _ : state) {
    for (int g = 0; g < 19; ++g) {
      if constexpr (REFERENCE) {
        // Each group fills four characters: group 0 goes to columns 0 to 3 and group 18 to columns
        // 72 to 75, the end of the array.
        reference::write_group(values[at + g], out.data() + 4 * g);
      } else {
        korvex::codec::write_group(values[at + g], out.data() + 4 * g);
      }
    }
    // The table size is a multiple of 19, so the start stays on a line boundary and at + g never
    // passes the end. The last start is 1197, whose final group is 1215; the next start is 0.
    at = (at + 19) % values.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_write_groups<false>)->Name("BM_write_groups");
BENCHMARK(BM_write_groups<true>)->Name("BM_write_groups_reference");

// The CRCs of one line: folded, sliced and byte-wise.
enum class Crc { FOLDED, SLICED, BYTEWISE };

template <Crc KIND>
void BM_payload_crc(benchmark::State& state) {
  // The folded kernel needs a processor feature found only at run time, so the test must precede
  // the loop. For the other kinds the condition is false at compile time and they run everywhere.
  if (KIND == Crc::FOLDED && !korvex::codec::carryless_multiply_available()) {
    state.SkipWithError("no carry-less multiply on this processor");
    return;
  }
  const auto payload = random_payload(3);
  for (auto _ : state) {
    if constexpr (KIND == Crc::FOLDED) {
      benchmark::DoNotOptimize(korvex::codec::payload_crc_folded(payload.data()));
    } else if constexpr (KIND == Crc::SLICED) {
      benchmark::DoNotOptimize(korvex::codec::payload_crc_sliced(payload.data()));
    } else {
      // The byte-wise form is an incremental update, so it takes the start value and the length
      // that the other two calls do not pass.
      benchmark::DoNotOptimize(korvex::codec::payload_crc_update(korvex::codec::PAYLOAD_CRC_START,
                                                                 payload.data(), PAYLOAD_BYTES));
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_payload_crc<Crc::FOLDED>)->Name("BM_payload_crc_folded");
BENCHMARK(BM_payload_crc<Crc::SLICED>)->Name("BM_payload_crc_sliced");
BENCHMARK(BM_payload_crc<Crc::BYTEWISE>)->Name("BM_payload_crc_bytewise");

template <Crc KIND>
void BM_line_crc(benchmark::State& state) {
  if (KIND == Crc::FOLDED && !korvex::codec::carryless_multiply_available()) {
    state.SkipWithError("no carry-less multiply on this processor");
    return;
  }
  std::array<std::uint8_t, LINE_BUFFER_SIZE> line{};
  const auto bytes = random_bytes(76, 4);
  // Only the 76 columns under the line CRC get random bytes; the rest of the buffer stays zero.
  // The check columns are not filled because nothing is compared here.
  std::memcpy(line.data(), bytes.data(), 76);
  for (auto _ : state) {
    if constexpr (KIND == Crc::FOLDED) {
      benchmark::DoNotOptimize(korvex::codec::line_crc_folded(line.data()));
    } else if constexpr (KIND == Crc::SLICED) {
      benchmark::DoNotOptimize(korvex::codec::line_crc_sliced(line.data()));
    } else {
      benchmark::DoNotOptimize(
          korvex::codec::line_crc_update_bytewise(korvex::codec::CRC_START, line.data(), 76));
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_line_crc<Crc::FOLDED>)->Name("BM_line_crc_folded");
BENCHMARK(BM_line_crc<Crc::SLICED>)->Name("BM_line_crc_sliced");
BENCHMARK(BM_line_crc<Crc::BYTEWISE>)->Name("BM_line_crc_bytewise");

}  // namespace
