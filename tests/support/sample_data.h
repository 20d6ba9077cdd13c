// The one seeded generator of the tests and the data files made with it: the same numbers on
// every platform and library, so that a failing seed can be run again anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::support {

// Splitmix64: small, fast, and every seed gives a stream of its own.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }
  // 0 to n - 1 (n > 0).
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // lo to hi inclusive.
  long between(long lo, long hi) {
    return lo + static_cast<long>(below(static_cast<std::size_t>(hi - lo + 1)));
  }
  // True with probability p.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  // `count` arbitrary bytes.
  std::string bytes(std::size_t count);

 private:
  std::uint64_t state_;
};

// The contents of a data file: stretches of 300 text-like bytes and of 300 arbitrary ones, so
// that runs of equal characters and every byte value both appear in the lines.
std::string sample_bytes(Rng& rng, std::size_t size);
std::string sample_bytes(std::size_t size, std::uint64_t seed);

}  // namespace korvex::support
