// The two line CRCs, payload and line check, through one typed suite: every fast form of each
// against the plain bit-by-bit register of its definition, from any register, length and alignment.
#include "codec/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"
#include "reference/reference_kernels.h"
#include "support/sample_data.h"

namespace korvex::codec {
namespace {

// One CRC of a line: its definition, the bytes it covers and the forms its users call.
struct PayloadCrcCase {
  using Crc = PayloadCrc;
  static constexpr int LENGTH = PAYLOAD_BYTES;
  static constexpr std::uint32_t REFERENCE_POLY = reference::PAYLOAD_POLY;
  using Form = std::uint16_t (*)(const std::uint8_t*);
  static constexpr Form DISPATCHED = payload_crc;
  static constexpr Form SLICED = payload_crc_sliced;
  static constexpr Form FOLDED = payload_crc_folded;
};

struct LineCrcCase {
  using Crc = LineCrc;
  static constexpr int LENGTH = CONTENT_COLUMNS;
  static constexpr std::uint32_t REFERENCE_POLY = reference::LINE_POLY;
  using Form = std::uint32_t (*)(const std::uint8_t*);
  static constexpr Form DISPATCHED = line_crc;
  static constexpr Form SLICED = line_crc_sliced;
  static constexpr Form FOLDED = line_crc_folded;
};

template <class Case>
class CrcForms : public ::testing::Test {};
using CrcCases = ::testing::Types<PayloadCrcCase, LineCrcCase>;
TYPED_TEST_SUITE(CrcForms, CrcCases);

TYPED_TEST(CrcForms, DefinitionIsTheReferencePolynomialAndAllBitsSet) {
  using Crc = typename TypeParam::Crc;
  EXPECT_EQ(Crc::REFLECTED_POLY, TypeParam::REFERENCE_POLY);
  EXPECT_EQ(Crc::START_VALUE, Crc::MASK);
  EXPECT_EQ(Crc::TABLE[128], Crc::REFLECTED_POLY);  // one shift step from the top bit
}

TYPED_TEST(CrcForms, UpdatesMatchBitwiseFromAnyRegisterLengthAndAlignment) {
  using Crc = typename TypeParam::Crc;
  std::array<std::uint8_t, 308> bytes{};
  support::Rng rng(7);
  for (auto& b : bytes) b = rng.byte();
  std::vector<std::uint32_t> starts = {
      0u, 1u, Crc::START_VALUE, 0x2AAAAAu & Crc::MASK, 0x155555u & Crc::MASK, (Crc::MASK + 1) >> 1};
  for (int i = 0; i < 6; ++i) starts.push_back(static_cast<std::uint32_t>(rng.next() & Crc::MASK));
  for (std::uint32_t start : starts) {
    const auto reg = static_cast<typename Crc::Register>(start);
    for (std::size_t n = 0; n <= 300; ++n) {
      const std::uint8_t* from = bytes.data() + n % 8;  // every alignment of the eight-byte steps
      const std::uint32_t want = reference::crc_bitwise(start, TypeParam::REFERENCE_POLY, from, n);
      ASSERT_EQ(Crc::update_sliced(reg, from, n), want) << start << " " << n;
      ASSERT_EQ(Crc::update(reg, from, n), want) << start << " " << n;
    }
  }
  // Every register of the 13-bit payload CRC over one line's length, and as many of the line
  // check's at random.
  for (std::uint32_t i = 0; i <= PayloadCrc::MASK; ++i) {
    const std::uint32_t start =
        Crc::BITS == PayloadCrc::BITS ? i : static_cast<std::uint32_t>(rng.next() & Crc::MASK);
    ASSERT_EQ(
        Crc::update(static_cast<typename Crc::Register>(start), bytes.data(), TypeParam::LENGTH),
        reference::crc_bitwise(start, TypeParam::REFERENCE_POLY, bytes.data(), TypeParam::LENGTH));
  }
}

// Lines of every fill byte, of a single set bit in every position (the short first word and every
// multiplier of the fold alone), and at random.
template <int LENGTH>
std::vector<std::array<std::uint8_t, LENGTH>> edge_and_random_inputs() {
  std::vector<std::array<std::uint8_t, LENGTH>> inputs;
  for (int fill = 0; fill < 256; ++fill) {
    inputs.emplace_back();
    inputs.back().fill(static_cast<std::uint8_t>(fill));
  }
  for (int bit = 0; bit < 8 * LENGTH; ++bit) {
    inputs.emplace_back();
    inputs.back()[bit / 8] = static_cast<std::uint8_t>(1 << (bit % 8));
  }
  support::Rng rng(13);
  for (int i = 0; i < 5000; ++i) {
    inputs.emplace_back();
    for (auto& b : inputs.back()) b = rng.byte();
  }
  return inputs;
}

// Checks the form `crc` of `Case` against the bit-wise register on those inputs.
template <class Case>
void expect_matches_bitwise(typename Case::Form crc, const char* name) {
  using Crc = typename Case::Crc;
  for (const auto& input : edge_and_random_inputs<Case::LENGTH>()) {
    ASSERT_EQ(crc(input.data()), reference::crc_bitwise(Crc::START_VALUE, Case::REFERENCE_POLY,
                                                        input.data(), Case::LENGTH))
        << name;
  }
}

TYPED_TEST(CrcForms, DispatchedAndSlicedFormsMatchBitwiseOnEdgeAndRandomInputs) {
  expect_matches_bitwise<TypeParam>(TypeParam::DISPATCHED, "dispatched");
  expect_matches_bitwise<TypeParam>(TypeParam::SLICED, "sliced");
}

TYPED_TEST(CrcForms, FoldedFormMatchesBitwiseOnEdgeAndRandomInputs) {
  if (!carryless_multiply_available()) {
    GTEST_SKIP() << "no carry-less multiply (PCLMULQDQ) on this CPU: the folded form is not run";
  }
  expect_matches_bitwise<TypeParam>(TypeParam::FOLDED, "folded");
}

}  // namespace
}  // namespace korvex::codec
