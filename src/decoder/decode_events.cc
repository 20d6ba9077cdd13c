// Handing the events of a decoding run on to its listeners, in the order they were added.
#include "decoder/decode_events.h"

namespace korvex::decoder {

void EventFanout::part_opened(SourceId source, std::string_view part) {
  for (DecodeEvents* listener : listeners_) listener->part_opened(source, part);
}

void EventFanout::part_read_from(SourceId source, std::string_view part, std::string_view file) {
  for (DecodeEvents* listener : listeners_) listener->part_read_from(source, part, file);
}

void EventFanout::mail_path_found(SourceId source, std::string_view part,
                                  const mailpath::MailPath& path) {
  for (DecodeEvents* listener : listeners_) listener->mail_path_found(source, part, path);
}

void EventFanout::header_not_found(std::string_view part, mailpath::PathFault fault) {
  for (DecodeEvents* listener : listeners_) listener->header_not_found(part, fault);
}

void EventFanout::other_version(std::string_view part, std::string_view data_file) {
  for (DecodeEvents* listener : listeners_) listener->other_version(part, data_file);
}

void EventFanout::not_regular_file(std::string_view part) {
  for (DecodeEvents* listener : listeners_) listener->not_regular_file(part);
}

void EventFanout::last_line_known(std::int64_t last_line) {
  for (DecodeEvents* listener : listeners_) listener->last_line_known(last_line);
}

void EventFanout::line_taken(SourceId source, std::int64_t line) {
  for (DecodeEvents* listener : listeners_) listener->line_taken(source, line);
}

void EventFanout::gap_count_changed(std::uint16_t count) {
  for (DecodeEvents* listener : listeners_) listener->gap_count_changed(count);
}

void EventFanout::recovery_unusable(std::string_view data_file, ManifestFault fault) {
  for (DecodeEvents* listener : listeners_) listener->recovery_unusable(data_file, fault);
}

void EventFanout::table_file_unusable(repair::TableFault fault) {
  for (DecodeEvents* listener : listeners_) listener->table_file_unusable(fault);
}

void EventFanout::counter_changed(repair::Counter counter, std::uint16_t value) {
  for (DecodeEvents* listener : listeners_) listener->counter_changed(counter, value);
}

void EventFanout::missing_byte_search(bool started) {
  for (DecodeEvents* listener : listeners_) listener->missing_byte_search(started);
}

}  // namespace korvex::decoder
