// The messages of a decoding run on the console: what the pieces of the run report, as the user
// reads it, and what the run itself says of its outcome. Every text of the decoder is here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decoder/decode_events.h"
#include "decoder/recovery_fill.h"
#include "mailpath/mail_path.h"
#include "platform/console.h"

namespace korvex::decoder {

class ConsoleMessages final : public DecodeEvents {
 public:
  explicit ConsoleMessages(platform::Console& console) : console_(console) {}

  // DecodeEvents. A part read from a file of another name is said once for each form of such
  // names in turn, so that 200 parts saved as "report.lNN.txt" take one line, not 200; what a
  // mail path did is said for the first part it applies to, and again for a part that went
  // another way.
  void part_read_from(SourceId source, std::string_view part, std::string_view file) override;
  void mail_path_found(SourceId source, std::string_view part,
                       const mailpath::MailPath& path) override;
  void header_not_found(std::string_view part, mailpath::PathFault fault) override;
  void header_rebuilt(std::string_view part, bool missing, std::string_view file) override;
  void wrong_kind(std::string_view part, std::string_view own_name) override;
  void other_version(std::string_view part, std::string_view data_file) override;
  void not_regular_file(std::string_view part) override;
  void part_boundary_lost(SourceId source, std::string_view part) override;
  void recovery_unusable(std::string_view data_file, ManifestFault fault) override;
  void recovery_digests_differ(std::string_view data_file,
                               std::span<const std::string> files) override;
  void recovery_lines_disagree(std::string_view data_file, std::int64_t stripes) override;
  void table_file_unusable(repair::TableFault fault) override;

  // What the run says; each [[noreturn]] one ends the run with its exit code.
  [[noreturn]] void refuse(const char* what, const std::string& name,
                           std::string_view why = "is not a plain file name");
  [[noreturn]] void invalid_file_size(std::int64_t size, const std::string& part);
  [[noreturn]] void files_differ(const std::string& primary, const std::string& secondary,
                                 const std::string& primary_file,
                                 const std::string& secondary_file);
  [[noreturn]] void dates_differ(const std::string& primary, const std::string& secondary,
                                 const std::string& data_file);
  [[noreturn]] void too_many_lines_to_merge(const std::string& data_file, std::int64_t limit);
  [[noreturn]] void merge_base_beyond_end(std::int64_t base, const std::string& part,
                                          const std::string& data_file);
  // No file holds `asked`; the sequence of `taken`, whose name it nearly is, is read instead.
  void sequence_taken(const std::string& asked, const std::string& taken);
  // The first part's header is unreadable, and no other file of the transfer gives it.
  [[noreturn]] void no_header_anywhere(const std::string& part);
  void nothing_decoded();
  // `count` lines without check characters were taken, each after the line before it.
  void unchecked_lines_taken(std::int64_t count);
  void merge_written(const std::string& merge_file, const std::string& primary,
                     const std::string& secondary);
  // The data file is not complete: `lines` lines are missing, in the parts `missing` touches of
  // the sequence `base`; `lost` are the parts of which no line arrived.
  void lines_missing(const std::string& data_file, std::int64_t lines, const std::string& base,
                     std::span<const int> missing, std::span<const int> lost);
  // The figures of the recovery files, in a row below the panel (none in a quiet run), and
  // how many rebuilt lines nothing proved.
  void recovery_figures(const RecoveryReport& report);
  // More gaps than a request holds were joined into `ranges` ranges.
  void gaps_joined(std::size_t gaps, std::size_t ranges);
  // The request file asks for `ranges` ranges; with `recovery_lines` the recovery files rebuild
  // the rest once those lines arrive.
  void request_written(std::size_t ranges, const std::string& request_file,
                       std::optional<std::int64_t> recovery_lines);
  void digest_differs(const std::string& data_file);
  // The restored file was not written: its digest could not be checked, for `reason`.
  void digest_unchecked(const std::string& data_file, DigestUnchecked reason);
  void restored(const std::string& data_file);
  void no_errors();

 private:
  platform::Console& console_;
  // By source: the form of the last other name a part was said to be read from
  // ("REPORT.L##.TXT"), and what the message about the last mail path said (none before the
  // first part).
  std::array<std::string, SOURCE_IDS> name_form_said_;
  std::array<std::optional<mailpath::MailPath>, SOURCE_IDS> path_said_;
};

}  // namespace korvex::decoder
