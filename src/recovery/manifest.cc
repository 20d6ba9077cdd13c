// The two manifest lines of a recovery file: written by the encode job, read back strictly, every
// field in its place and every count consistent with the file it describes.
#include "recovery/manifest.h"

#include <cstdio>

#include "codec/char_classes.h"
#include "parts/header_line.h"
#include "parts/text_scanner.h"

namespace korvex::recovery {

namespace {

constexpr std::string_view DIGEST_MARK = " SHA256 ";
// The 8 characters of the mark and two digits for each digest byte fill the payload exactly, so
// the digest text needs no padding.
static_assert(DIGEST_MARK.size() + 2 * DIGEST_BYTES == codec::PAYLOAD_BYTES);

// Text of exactly 72 characters from a format result: padded with blanks (the writers keep every
// field within its width, so nothing is ever cut).
std::string line_text(const char* text, int length) {
  // A negative length, snprintf's sign of failure, gives an empty text, which the resize turns
  // into a line of blanks.
  std::string out(text, length < 0 ? 0 : static_cast<std::size_t>(length));
  out.resize(codec::PAYLOAD_BYTES, ' ');
  return out;
}

}  // namespace

std::string parameters_text(const CodeParameters& p) {
  char text[128];
  // The widths are minimums filled with zeros: 12 data lines give N=0000012, while a larger number
  // would widen its field and shift those after it. The casts match %lld whatever type
  // std::int64_t is.
  const int length = std::snprintf(
      text, sizeof text,
      " KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=%07lld M=%07lld S=%04lld R=%02d B=%02d",
      static_cast<long long>(p.layout.data_lines), static_cast<long long>(p.layout.recovery_lines),
      static_cast<long long>(p.layout.stripes), p.percent, SHARD_BYTES);
  return line_text(text, length);
}

std::string digest_text(const FileDigest& digest) {
  std::string text(DIGEST_MARK);
  for (std::uint8_t byte : digest) {
    text += codec::HEX_DIGITS[byte >> codec::HEX_DIGIT_BITS];
    text += codec::HEX_DIGITS[byte % codec::HEX_BASE];
  }
  return text;
}

void build_manifest_lines(const Manifest& manifest, std::uint8_t* parameters_line,
                          std::uint8_t* digest_line) {
  const std::string parameters = parameters_text(manifest.parameters);
  const std::string digest = digest_text(manifest.digest);
  parts::build_text_line(parameters.data(), static_cast<int>(parameters.size()),
                         PARAMETERS_SEQUENCE, parameters_line);
  parts::build_text_line(digest.data(), static_cast<int>(digest.size()), DIGEST_SEQUENCE,
                         digest_line);
}

std::optional<CodeParameters> parse_parameters_text(std::string_view text, std::int64_t file_size) {
  if (text.size() != std::size_t{codec::PAYLOAD_BYTES}) return std::nullopt;
  if (file_size < 1 || file_size > parts::MAX_FILE_SIZE) return std::nullopt;
  // The fields in their order; the comparison with the written form below pins their widths,
  // their places and the blanks between and after them.
  parts::TextScanner s(text);
  std::uint32_t data = 0, recovery = 0, stripes = 0, percent = 0, shard = 0;
  s.skip_blanks();
  if (!s.literal("KORVEX")) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("RECOVERY")) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("V1")) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("RS-CAUCHY-GF256")) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("N=") || !s.number(10, 7, 9'999'999, data)) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("M=") || !s.number(10, 7, 9'999'999, recovery)) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("S=") || !s.number(10, 4, 9'999, stripes)) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("R=") || !s.number(10, 2, 99, percent)) return std::nullopt;
  s.skip_blanks();
  if (!s.literal("B=") || !s.number(10, 2, 99, shard)) return std::nullopt;

  const CodeParameters p{{data, recovery, stripes}, static_cast<int>(percent)};
  if (parameters_text(p) != text || shard != SHARD_BYTES) return std::nullopt;
  if (p.percent < MIN_RECOVERY_PERCENT || p.percent > MAX_RECOVERY_PERCENT) return std::nullopt;
  if (p.layout.data_lines != codec::lines_of_size(file_size)) return std::nullopt;
  if (p.layout.recovery_lines != recovery_line_count(p.layout.data_lines, p.percent)) {
    return std::nullopt;
  }
  if (!is_planned_layout(p.layout)) return std::nullopt;
  return p;
}

std::optional<FileDigest> parse_digest_text(std::string_view text) {
  if (text.size() != std::size_t{codec::PAYLOAD_BYTES} || !text.starts_with(DIGEST_MARK)) {
    return std::nullopt;
  }
  FileDigest digest{};
  // Upper-case digits only, as the encoder writes them.
  auto hex = [](char c) {
    const std::string_view digits(codec::HEX_DIGITS, codec::HEX_BASE);
    const std::size_t at = digits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  };
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hex(text[DIGEST_MARK.size() + 2 * i]);
    const int low = hex(text[DIGEST_MARK.size() + 2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << codec::HEX_DIGIT_BITS | low);
  }
  return digest;
}

}  // namespace korvex::recovery
