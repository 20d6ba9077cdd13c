// The events of a decoding run, each handed to the listener that shows or says it: the console
// messages always, the statistics panel of a run that is not quiet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "decoder/console_messages.h"
#include "decoder/decode_events.h"
#include "decoder/statistics_panel.h"

namespace korvex::decoder {

// What is said goes to the messages, what is shown to the panel, if the run has one. The run
// calls it directly; its pieces through DecodeEvents.
class RunEvents final : public DecodeEvents {
 public:
  RunEvents(ConsoleMessages& messages, std::optional<StatisticsPanel>& panel)
      : messages_(messages), panel_(panel) {}

  // Said.
  void part_read_from(SourceId source, std::string_view part, std::string_view file) override {
    messages_.part_read_from(source, part, file);
  }
  void mail_path_found(SourceId source, std::string_view part,
                       const mailpath::MailPath& path) override {
    messages_.mail_path_found(source, part, path);
  }
  void header_not_found(std::string_view part, mailpath::PathFault fault) override {
    messages_.header_not_found(part, fault);
  }
  void header_rebuilt(std::string_view part, bool missing, std::string_view file) override {
    messages_.header_rebuilt(part, missing, file);
  }
  void wrong_kind(std::string_view part, std::string_view own_name) override {
    messages_.wrong_kind(part, own_name);
  }
  void other_version(std::string_view part, std::string_view data_file) override {
    messages_.other_version(part, data_file);
  }
  void not_regular_file(std::string_view part) override { messages_.not_regular_file(part); }
  void part_boundary_lost(SourceId source, std::string_view part) override {
    messages_.part_boundary_lost(source, part);
  }
  void recovery_unusable(std::string_view data_file, ManifestFault fault) override {
    messages_.recovery_unusable(data_file, fault);
  }
  void recovery_digests_differ(std::string_view data_file,
                               std::span<const std::string> files) override {
    messages_.recovery_digests_differ(data_file, files);
  }
  void recovery_lines_disagree(std::string_view data_file, std::int64_t stripes) override {
    messages_.recovery_lines_disagree(data_file, stripes);
  }
  void table_file_unusable(repair::TableFault fault) override {
    messages_.table_file_unusable(fault);
  }

  // Shown.
  void part_opened(SourceId source, std::string_view part) override {
    if (panel_) panel_->part_opened(source, part);
  }
  void last_line_known(std::int64_t last_line) override {
    if (panel_) panel_->last_line_known(last_line);
  }
  void line_taken(SourceId source, std::int64_t line) override {
    if (panel_) panel_->line_taken(source, line);
  }
  void gap_count_changed(std::uint16_t count) override {
    if (panel_) panel_->gap_count_changed(count);
  }
  void counter_changed(repair::Counter counter, std::uint16_t value) override {
    if (panel_) panel_->counter_changed(counter, value);
  }
  void missing_byte_search(bool started) override {
    if (panel_) panel_->missing_byte_search(started);
  }

 private:
  ConsoleMessages& messages_;
  std::optional<StatisticsPanel>& panel_;
};

}  // namespace korvex::decoder
