// The recovery stage of a decoding run: the recovery lines read like data lines, the lost data
// lines of every stripe that kept enough shards rebuilt, the request cut down to what the code
// still needs, and the restored file checked against the manifest's SHA-256.
#include "decoder/recovery_fill.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "codec/line_format.h"
#include "decoder/received_manifest.h"
#include "mailpath/mail_names.h"
#include "parts/file_names.h"
#include "platform/background_thread.h"
#include "platform/memory.h"
#include "recovery/file_digest.h"
#include "recovery/recovery_encoder.h"
#include "recovery/recovery_layout.h"
#include "recovery/stripe_code.h"

namespace korvex::decoder {

namespace {

using recovery::RecoveryLayout;
using recovery::SHARD_BYTES;

// The recovery lines as they arrived: recovery line j at j * SHARD_BYTES. Room is set aside for
// the most a file of its size can have, at 50 percent; only the pages of the lines that arrive
// are ever touched.
struct ArrivedRecovery {
  explicit ArrivedRecovery(std::int64_t most)
      : shards(std::size_t(most) * SHARD_BYTES), present(std::size_t(most), false) {}

  bool has(std::int64_t j) const { return present[std::size_t(j)]; }
  std::uint8_t* shard(std::int64_t j) const { return shards.bytes().data() + j * SHARD_BYTES; }
  void take(std::int64_t j, const std::uint8_t* line) {
    std::copy_n(line, SHARD_BYTES, shard(j));
    present[std::size_t(j)] = true;
  }

  platform::ZeroedBlock shards;
  std::vector<bool> present;
};

// Reads the recovery source from its first part on: every recovery line that a file of its size
// can have into `arrived`, when there is one, else only until the manifest is complete.
void read_recovery_lines(Source& source, const ReceivedManifest& manifest,
                         repair::Counters& counters, ArrivedRecovery* arrived,
                         RecoveryReport& report) {
  const std::int64_t limit = arrived != nullptr ? std::int64_t(arrived->present.size()) : INT64_MAX;
  std::int64_t wanted = 0;
  while (arrived != nullptr || !manifest.complete()) {
    const std::int64_t line = source.deliver(wanted, counters);
    if (line < 0 || line >= limit) break;
    // Only the lines kept count: a run that lost nothing reads no more than the manifest.
    if (arrived != nullptr) {
      arrived->take(line, source.line().buffer.data() + codec::PAYLOAD_COLUMN);
      ++report.recovery_lines;
    }
    wanted = line + 1;
  }
}

// The code of every stripe shape met, made once: a transfer's stripes have at most four shapes.
class StripeCodes {
 public:
  const recovery::StripeCode& of(recovery::StripeShape shape) {
    for (const recovery::StripeCode& code : codes_) {
      if (code.shape == shape) return code;
    }
    recovery::make_stripe_code(shape, codes_.emplace_back());
    return codes_.back();
  }

 private:
  std::vector<recovery::StripeCode> codes_;
};

// Appends `line` to ranges in ascending order, extending the last range where it follows it.
void append_line(std::vector<Gap>& ranges, std::int32_t line) {
  if (!ranges.empty() && ranges.back().last + 1 == line) {
    ++ranges.back().last;
  } else {
    ranges.push_back({line, line});
  }
}

// Rebuilds the lost data lines of every stripe that kept at least as many recovery shards as it
// lost data shards; the gaps keep the lines of the others, and the request asks, for each of
// those, for as many of its lost lines (the first ones) as it lacks shards.
void rebuild_lost_lines(const RecoveryLayout& layout, HeldTransfer& transfer,
                        ArrivedRecovery& arrived, RecoveryReport& report) {
  const std::int64_t data_lines = layout.data_lines;
  const auto stripes = static_cast<std::size_t>(layout.stripes);
  std::vector<bool> missing(static_cast<std::size_t>(data_lines), false);
  std::vector<int> lost(stripes, 0);
  std::vector<int> spare(stripes, 0);
  for (const Gap& gap : transfer.gaps.entries) {
    for (std::int64_t line = std::max(gap.first, 0); line <= gap.last && line < data_lines;
         ++line) {
      missing[std::size_t(line)] = true;
      ++lost[std::size_t(line % layout.stripes)];
    }
  }
  for (std::int64_t j = 0; j < layout.recovery_lines; ++j) {
    if (arrived.has(j)) ++spare[std::size_t((data_lines + j) % layout.stripes)];
  }

  // The recovery shards become syndromes: each one as it arrived plus the one that the data
  // lines held give, with zeros for the lost lines. One encode of the whole transfer, all stripes
  // of a shape side by side, leaves each stripe only its lost shards to solve.
  recovery::RecoveryEncoder encoder(layout, transfer.file_size);
  encoder.add_to_recovery(0, transfer.lines.data(), data_lines);
  const std::span<const std::uint8_t> encoded = encoder.recovery_lines();
  for (std::int64_t j = 0; j < layout.recovery_lines; ++j) {
    if (!arrived.has(j)) continue;
    std::uint8_t* shard = arrived.shard(j);
    const std::uint8_t* own = encoded.data() + j * SHARD_BYTES;
    for (int b = 0; b < SHARD_BYTES; ++b) shard[b] ^= own[b];
  }

  StripeCodes codes;
  recovery::RebuildSpace space;
  std::array<std::uint8_t*, recovery::MAX_STRIPE_SHARDS> shards{};
  std::array<bool, recovery::MAX_STRIPE_SHARDS> present{};
  for (std::size_t stripe = 0; stripe < stripes; ++stripe) {
    if (lost[stripe] == 0 || spare[stripe] < lost[stripe]) continue;
    const recovery::StripeShape shape = recovery::stripe_shape(layout, std::int64_t(stripe));
    for (int i = 0; i < shape.shards(); ++i) {
      const std::int64_t p = recovery::position_of(layout, {std::int64_t(stripe), i});
      const auto k = static_cast<std::size_t>(i);
      if (p < data_lines) {
        shards[k] = transfer.lines.data() + p * SHARD_BYTES;
        present[k] = !missing[std::size_t(p)];
      } else {
        shards[k] = arrived.shard(p - data_lines);
        present[k] = arrived.has(p - data_lines);
      }
    }
    const auto n = static_cast<std::size_t>(shape.shards());
    int checked = 0;
    const recovery::RebuildResult result =
        recovery::rebuild_from_syndromes(codes.of(shape), std::span(shards.data(), n),
                                         std::span(present.data(), n), space, &checked);
    if (result == recovery::RebuildResult::INCONSISTENT) {
      // Its recovery shards do not fit the lines received: none of them is trusted, and every
      // line it lost is asked for.
      ++report.inconsistent_stripes;
      spare[stripe] = 0;
      continue;
    }
    report.lines_recovered += lost[stripe];
    if (checked == 0) report.lines_unproven += lost[stripe];
    lost[stripe] = 0;
  }

  // The shards each stripe that could not be rebuilt still lacks.
  std::vector<int> lacking(stripes, 0);
  for (std::size_t stripe = 0; stripe < stripes; ++stripe) {
    if (lost[stripe] > 0) lacking[stripe] = std::max(lost[stripe] - spare[stripe], 0);
  }
  std::vector<Gap> remaining;
  std::vector<Gap> needed;
  for (const Gap& gap : transfer.gaps.entries) {
    for (std::int32_t line = std::max(gap.first, 0); line <= gap.last && line < data_lines;
         ++line) {
      const auto stripe = std::size_t(line % layout.stripes);
      if (lost[stripe] == 0) continue;  // rebuilt
      append_line(remaining, line);
      if (lacking[stripe] > 0) {
        append_line(needed, line);
        --lacking[stripe];
      }
    }
  }
  transfer.gaps.entries = std::move(remaining);
  report.request = within_ranges(needed, MAX_GAPS);
}

const char* digest_text(DigestCheck check) {
  switch (check) {
    case DigestCheck::VERIFIED:
      return "verified";
    case DigestCheck::DIFFERS:
      return "DIFFERS";
    case DigestCheck::NOT_RECEIVED:
      return "not received";
    case DigestCheck::NOT_CHECKED:
      break;
  }
  return "not checked";
}

}  // namespace

bool recovery_files_beside(platform::DirectoryIndex& names, const std::string& base) {
  const std::string letter(1, parts::RECOVERY_LETTER);
  for (const std::string& name : names.names_beginning(base)) {
    if (mailpath::is_mail_name_of_any_part(name, base, letter)) return true;
  }
  return false;
}

RecoveryReport fill_from_recovery(SourceContext context, const PartVersion& version,
                                  const std::string& base_name, HeldTransfer transfer) {
  RecoveryReport report;
  ReceivedManifest manifest;
  manifest.file_size = transfer.file_size;
  // Off the stack, like the run's own sources: two line slots and the names.
  auto source = std::make_unique<Source>(
      SourceId::RECOVERY, parts::part_file_name(base_name, parts::RECOVERY_LETTER, 0), context,
      &manifest);
  // Their own size of parts: a merge file's parts may differ from the recovery files'.
  source->parts.version() = {version.file_name, version.file_stamp, version.file_size,
                             std::nullopt};

  const bool lost = !transfer.gaps.entries.empty();
  const auto data_lines = static_cast<std::int64_t>(transfer.lines.size() / SHARD_BYTES);
  const std::int64_t most =
      recovery::recovery_line_count(data_lines, recovery::MAX_RECOVERY_PERCENT);
  std::optional<ArrivedRecovery> arrived;
  if (lost) arrived.emplace(most);
  const SharedHeaderFields shared = context.shared;
  const int unopened_before = context.catalog.unopened_files();
  const NextPart first = source->parts.open_first();
  source->sequencer.start(first);
  if (first != NextPart::NONE_LEFT) {
    report.read = true;
    read_recovery_lines(*source, manifest, context.repairs.counters, arrived ? &*arrived : nullptr,
                        report);
  }
  context.shared = shared;
  report.unopened = context.catalog.unopened_files() > unopened_before;
  if (!report.read) return report;
  report.digests = manifest.digests;

  if (!lost) {
    report.usable = true;
  } else if (manifest.parameters_differ) {
    context.events.recovery_unusable(version.file_name, ManifestFault::DIFFERENT);
  } else if (!manifest.parameters) {
    context.events.recovery_unusable(version.file_name, ManifestFault::UNREADABLE);
  } else if (manifest.digests.size() > 1) {
    // Recovery files that prove different files: any of them may be the one that does not
    // belong, so none rebuilds a line.
    context.events.recovery_digests_differ(version.file_name, manifest.digest_files);
  } else {
    report.usable = true;
    rebuild_lost_lines(manifest.parameters->layout, transfer, *arrived, report);
    if (report.inconsistent_stripes > 0) {
      context.events.recovery_lines_disagree(version.file_name, report.inconsistent_stripes);
    }
    // Without a digest nothing proves the lines that no spare shard checked.
    if (!manifest.digests.empty()) report.lines_unproven = 0;
  }
  return report;
}

DigestCheck check_digest(std::span<const std::uint8_t> bytes,
                         const std::vector<recovery::FileDigest>& digests, recovery::Sha256& sha256,
                         const std::function<void()>& meanwhile) {
  if (digests.empty()) {
    meanwhile();
    return DigestCheck::NOT_RECEIVED;
  }
  std::optional<recovery::FileDigest> digest;
  // Nothing here allocates: the digest's library and context were made before the file was read.
  auto compute = [&] {
    if (!sha256.ok()) return;
    sha256.update(bytes);
    const recovery::FileDigest value = sha256.finish();
    if (sha256.ok()) digest = value;
  };
  std::thread thread;
  try {
    thread = platform::start_background_thread(compute);
  } catch (const std::system_error&) {
    compute();
  }
  // The thread is joined however `meanwhile` ends: a failed write ends the run by unwinding.
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{thread};
  meanwhile();
  if (thread.joinable()) thread.join();
  if (!digest) return DigestCheck::NOT_CHECKED;
  return std::find(digests.begin(), digests.end(), *digest) != digests.end() ? DigestCheck::VERIFIED
                                                                             : DigestCheck::DIFFERS;
}

std::string recovery_row(const RecoveryReport& report) {
  char row[128];
  std::snprintf(row, sizeof row,
                " Recovery Lines ....%4lld  Lines Recovered .......%4lld  File Digest  %s\n",
                static_cast<long long>(report.recovery_lines),
                static_cast<long long>(report.lines_recovered), digest_text(report.digest));
  return row;
}

}  // namespace korvex::decoder
