// Data and text line encoding and decoding.
// Per line: 19 group conversions and one payload CRC, no allocation and no table beyond the
// codec's.
#include "codec/line_codec.h"

#include "codec/alphabet.h"
#include "codec/line_format.h"
#include "codec/payload_crc.h"

namespace korvex::codec {

namespace {

std::uint32_t read_le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

// The lead group's value, with a leading "*" taken for the "-" or "/" that the channel changed.
std::uint32_t lead_value(const std::uint8_t* line) {
  if (line[0] != '*') return group_value(line);
  const std::uint8_t lead[GROUP_WIDTH] = {static_cast<std::uint8_t>(line[2] == ':' ? '-' : '/'),
                                          line[1], line[2], line[3]};
  return group_value(lead);
}

}  // namespace

void encode_line(LineMode mode, std::uint8_t* line, std::uint16_t sequence) {
  std::uint8_t* payload = line + PAYLOAD_COLUMN;
  const std::uint32_t field = sequence ^ payload_crc(payload);
  if (mode == LineMode::TEXT) {
    write_group(field & 0xFFFF, line + LEAD_COLUMN);
    return;
  }
  // Each group holds 31 bits: the lowest bit of its fourth byte goes to the lead group, whose
  // bit g-1 carries the spare bit of group g.
  std::uint32_t lead = (field & 0x1FFF) << PAYLOAD_GROUPS;
  for (int g = 0; g < PAYLOAD_GROUPS; ++g) {
    std::uint8_t* group = payload + GROUP_WIDTH * g;
    const std::uint32_t bytes = read_le32(group);
    lead |= (bytes >> 24 & 1) << g;
    write_group((bytes & 0x00FFFFFF) | (bytes >> 25) << 24, group);
  }
  write_group(lead, line + LEAD_COLUMN);
}

std::uint16_t decode_line(LineMode mode, std::uint8_t* line) {
  const std::uint32_t lead = lead_value(line);
  std::uint8_t* payload = line + PAYLOAD_COLUMN;
  if (mode == LineMode::TEXT) {
    return static_cast<std::uint16_t>(payload_crc(payload) ^ (lead & 0xFFFF));
  }
  for (int g = 0; g < PAYLOAD_GROUPS; ++g) {
    std::uint8_t* group = payload + GROUP_WIDTH * g;
    const std::uint32_t value = group_value(group);
    group[0] = static_cast<std::uint8_t>(value);
    group[1] = static_cast<std::uint8_t>(value >> 8);
    group[2] = static_cast<std::uint8_t>(value >> 16);
    group[3] = static_cast<std::uint8_t>((value >> 24) * 2 + (lead >> g & 1));
  }
  return static_cast<std::uint16_t>(payload_crc(payload) ^ ((lead >> PAYLOAD_GROUPS) & 0xFFFF));
}

}  // namespace korvex::codec
