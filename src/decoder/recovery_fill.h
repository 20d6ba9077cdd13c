// Filling the gaps of a decoding run from the transfer's recovery files NAME.R01, ..., and proving
// the restored file whole by the SHA-256 of their manifest.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "decoder/gap_list.h"
#include "decoder/part_catalog.h"
#include "decoder/part_sequence.h"
#include "platform/paths.h"
#include "recovery/file_digest.h"

namespace korvex::decoder {

enum class DigestCheck : std::uint8_t {
  VERIFIED,      // the restored file has the manifest's SHA-256
  DIFFERS,       // it has another one: it is not the file that was sent
  NOT_RECEIVED,  // no recovery file brought a digest line that could be read
  NOT_CHECKED,   // lines are still missing, or no SHA-256 could be computed
};

// Why a restored file's digest could not be checked, though recovery files of it lie beside.
enum class DigestUnchecked : std::uint8_t {
  UNOPENED,    // a recovery file could not be opened (no descriptor or memory left, no permission)
  NO_MEMORY,   // the cryptography library could not be loaded or started for lack of memory
  NO_LIBRARY,  // the cryptography library is not there or gives no SHA-256
};

// What the recovery files did for a run.
struct RecoveryReport {
  bool read = false;  // a recovery file of the transfer was read
  // A recovery file of the transfer lay there but could not be opened: what it holds, its
  // digest too, is not known.
  bool unopened = false;
  bool usable = false;               // their manifest gave the code, and no two of them disagreed
  std::int64_t recovery_lines = 0;   // recovery lines read and kept for rebuilding
  std::int64_t lines_recovered = 0;  // lost data lines rebuilt
  // Of those, the lines that nothing proves: no digest arrived, and their stripe kept no
  // recovery shard beyond the ones the rebuilding used.
  std::int64_t lines_unproven = 0;
  // Stripes whose recovery shards disagreed with the lines received: their lines are asked for.
  std::int64_t inconsistent_stripes = 0;
  DigestCheck digest = DigestCheck::NOT_CHECKED;
  // Every different digest that the recovery files carried (see check_digest).
  std::vector<recovery::FileDigest> digests;
  // When lines are still missing (and the code was usable): what a request asks for, at most
  // MAX_GAPS ranges that cover the lines the code still needs to rebuild the others.
  std::vector<Gap> request;
};

// Whether the listing holds a recovery file of `base` under any name that it is looked up by.
bool recovery_files_beside(platform::DirectoryIndex& names, const std::string& base);

// What the run hands over: the data file's lines as the parts delivered them (line L at L *
// SHARD_BYTES, every line SHARD_BYTES long, lost ones zero) and the gaps among them.
struct HeldTransfer {
  std::span<std::uint8_t> lines;
  std::int64_t file_size = 0;
  GapList& gaps;
};

// Reads the recovery files of `version` (found like parts; those of another version are named
// and passed over): all their lines when the transfer has gaps, else only as far as the
// manifest. Rebuilds the lost lines that the code can, in place, and removes them from the
// gaps, and collects the digests. Reports why recovery files were not used. The run's shared
// header fields stay as the parts set them.
RecoveryReport fill_from_recovery(SourceContext context, const PartVersion& version,
                                  const std::string& base_name, HeldTransfer transfer);

// The file's bytes against the digests that the recovery files carried: the file is one that
// was sent when it has one of them (several come from files of one name, date and size encoded
// apart). The SHA-256 is computed on a thread of its own while `meanwhile` runs on the caller's
// (the run writes the file under its temporary name then, and installs it only once it is
// verified); where no thread can be started, one after the other. `digest` was started before
// the file was read, so that computing it loads and allocates nothing; NOT_CHECKED when it could
// not be started.
DigestCheck check_digest(std::span<const std::uint8_t> bytes,
                         const std::vector<recovery::FileDigest>& digests, recovery::Sha256& digest,
                         const std::function<void()>& meanwhile);

// The row below the panel of a run that read recovery files.
std::string recovery_row(const RecoveryReport& report);

}  // namespace korvex::decoder
