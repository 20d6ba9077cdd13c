// The manifest of a transfer's recovery files: the code's parameters and the SHA-256 of the data
// file, as two text lines that follow the header of every recovery file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "recovery/file_digest.h"
#include "recovery/recovery_layout.h"

namespace korvex::recovery {

// A recovery file NAME.R01, NAME.R02, ... is a part file in every line: its header (the tag
// parts::RECOVERY_TAG; part number and count of the recovery files, the parts' lines per part,
// first_line the number of its first recovery line, the data file's name, date and size and the
// run's creation stamp, as its parts carry them), the two manifest lines, up to lines_per_part
// recovery lines (data lines whose payload is a recovery shard, sequence value = recovery line
// number - first_line), the trailer and the end lines.
//
// The manifest lines are text lines with sequence values that no data line carries, so that a
// reader takes neither for the other: the parameters line, then the digest line.
inline constexpr int MANIFEST_LINES = 2;
// A recovery file carries the manifest after its header and again before its trailer.
inline constexpr int RECOVERY_FILE_EXTRA_LINES = 2 * MANIFEST_LINES;
inline constexpr std::uint16_t PARAMETERS_SEQUENCE = codec::DATA_SEQUENCE_LIMIT;
inline constexpr std::uint16_t DIGEST_SEQUENCE = PARAMETERS_SEQUENCE + 1;

// The code's parameters: the layout (which follows from the two line counts) and the percent of
// "-r" that the recovery count was made from.
struct CodeParameters {
  RecoveryLayout layout;
  int percent = 0;
  bool operator==(const CodeParameters&) const = default;
};

struct Manifest {
  CodeParameters parameters;
  FileDigest digest{};
  bool operator==(const Manifest&) const = default;
};

// The 72 characters of the parameters line:
//   " KORVEX RECOVERY V1 RS-CAUCHY-GF256 N=nnnnnnn M=nnnnnnn S=ssss R=rr B=72"
// N data lines, M recovery lines, S stripes, R percent, B bytes per shard, all decimal with
// leading zeros. V1 names this layout: Reed-Solomon over GF(2^8) (polynomial 0x11D) with the
// systematic Cauchy matrix of recovery/gf256.h, positions interleaved over the stripes.
std::string parameters_text(const CodeParameters& parameters);

// The 72 characters of the digest line: " SHA256 " and the 64 upper-case hexadecimal digits of the
// SHA-256 of the data file's bytes.
std::string digest_text(const FileDigest& digest);

// The two manifest lines, complete (LINE_LENGTH characters with the newline, the terminator
// after it), into `parameters_line` and `digest_line` (each at least LINE_BUFFER_SIZE bytes).
void build_manifest_lines(const Manifest& manifest, std::uint8_t* parameters_line,
                          std::uint8_t* digest_line);

// The parameters of a received parameters text (72 characters) for a data file of `file_size`
// bytes. None unless the text is exactly what parameters_text writes for parameters that an
// encode of that file can have: a percent of 1 to 50, N the file's data lines, M the recovery
// lines of that percent, the planned stripes, B = SHARD_BYTES. A forged or damaged text that
// passed the line checks is refused here, so no absurd count reaches the decoder.
std::optional<CodeParameters> parse_parameters_text(std::string_view text, std::int64_t file_size);

// The digest of a received digest text; none unless it is exactly what digest_text writes.
std::optional<FileDigest> parse_digest_text(std::string_view text);

}  // namespace korvex::recovery
