// The data files that the test kit's generator makes.
// Linked into every test program through korvex_test_support.
#include "support/sample_data.h"

namespace korvex::support {

std::string Rng::bytes(std::size_t count) {
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(next());
  return out;
}

std::string sample_bytes(Rng& rng, std::size_t size) {
  static constexpr char TEXT_LIKE[] = " etaoinsrhldu\n";
  constexpr std::size_t STRETCH = 300;
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = (i / STRETCH) % 2 == 0 ? TEXT_LIKE[rng.below(sizeof TEXT_LIKE - 1)]
                                     : static_cast<char>(rng.next());
  }
  return data;
}

std::string sample_bytes(std::size_t size, std::uint64_t seed) {
  Rng rng(seed);
  return sample_bytes(rng, size);
}

}  // namespace korvex::support
