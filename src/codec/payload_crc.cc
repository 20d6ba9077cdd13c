// The payload CRC: folded with the carry-less multiply, or eight table steps at a time.
// Both give exactly the result of the byte-at-a-time register steps of payload_crc_update.
#include "codec/payload_crc.h"

namespace korvex::codec {

namespace {

using Payload = FixedLengthCrc<PayloadCrc, PAYLOAD_BYTES>;

constexpr bool fold_gives_known_answer() {
  std::array<std::uint8_t, PAYLOAD_BYTES> bytes{};
  for (int i = 0; i < PAYLOAD_BYTES; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return Payload::folded_at_compile_time(bytes.data()) == 0x1E54;
}
static_assert(Payload::START_OVER_ZEROS == 0x10AC, "the payload CRC of 72 zero bytes");
static_assert(Payload::fold_matches_steps(1, 4) && fold_gives_known_answer(),
              "the fold constants must reproduce the register steps");

}  // namespace

std::uint16_t payload_crc_sliced(const std::uint8_t* payload) { return Payload::sliced(payload); }

std::uint16_t payload_crc_folded(const std::uint8_t* payload) { return Payload::folded(payload); }

std::uint16_t payload_crc(const std::uint8_t* payload) { return Payload::dispatched(payload); }

}  // namespace korvex::codec
