// The three outputs of a decoding run: the restored file written straight, the restored file held
// for the recovery files and checked against their digest, and the merge file.
#include "decoder/run_output.h"

#include <algorithm>
#include <ctime>
#include <span>
#include <utility>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "parts/job_files.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace korvex::decoder {

namespace {

using codec::PAYLOAD_BYTES;
using codec::PAYLOAD_COLUMN;
using parts::ExitCode;

// The restored file and the merge file are written in blocks of about 512 lines (42 KB) per write
// call rather than a stream buffer's worth, as the encoder reads the data file.
constexpr std::size_t OUTPUT_BLOCK = 512 * codec::LINE_BUFFER_SIZE;

// Asks before replacing `name`, then starts writing it.
platform::OutputFile create_output(const OutputSetting& setting, platform::FileMode mode) {
  parts::confirm_overwrite(setting.console, setting.name);
  std::optional<platform::OutputFile> output =
      platform::OutputFile::create(setting.name, mode, std::max(setting.buffer_size, OUTPUT_BLOCK));
  if (!output) parts::abort_on_open_error(setting.console, setting.name);
  return std::move(*output);
}

// The restored file takes the data file's date and time, and its name.
void install_data_file(const OutputSetting& setting, platform::OutputFile& file) {
  const std::time_t date = platform::time_from_dos_stamp(setting.file_stamp);
  if (date != static_cast<std::time_t>(-1)) file.set_modification_time(date);
  parts::close_or_abort(setting.console, file);
  setting.messages.restored(setting.name);
}

class RestoredFile final : public RunOutput {
 public:
  explicit RestoredFile(const OutputSetting& setting)
      : setting_(setting), file_(create_output(setting, platform::FileMode::BYTES)) {}

  bool take(std::int64_t line, const std::uint8_t* payload) override {
    // After a gap the file cannot be complete: it is deleted at the end, and not written on.
    if (gap_seen_) return true;
    const std::size_t count = line == setting_.shape.last_line
                                  ? static_cast<std::size_t>(setting_.shape.last_line_length)
                                  : PAYLOAD_BYTES;
    parts::write_or_abort(setting_.console, file_, payload, count);
    return true;
  }
  void gap_recorded() override { gap_seen_ = true; }
  void abandon() override { file_.discard(); }
  ExitCode install(std::optional<RecoveryReport>& /*recovery*/) override {
    install_data_file(setting_, file_);
    return ExitCode::SUCCESS;
  }

 private:
  OutputSetting setting_;
  platform::OutputFile file_;
  bool gap_seen_ = false;
};

// The digest that checks the held file, its library loaded and its context made now, before the
// file's memory is taken and its lines read: computing it later cannot fail for want of memory
// or descriptors.
std::unique_ptr<recovery::Sha256> started_digest() {
  auto digest = std::make_unique<recovery::Sha256>();
  digest->start();
  return digest;
}

class HeldFile final : public RunOutput {
 public:
  HeldFile(const OutputSetting& setting, std::string base_name)
      : setting_(setting),
        base_name_(std::move(base_name)),
        digest_(started_digest()),
        held_(static_cast<std::size_t>(setting.shape.last_line + 1) * PAYLOAD_BYTES),
        file_(create_output(setting, platform::FileMode::BYTES)) {}

  bool take(std::int64_t line, const std::uint8_t* payload) override {
    std::copy_n(payload, PAYLOAD_BYTES,
                held_.bytes().data() + static_cast<std::size_t>(line) * PAYLOAD_BYTES);
    return true;
  }
  std::optional<RecoveryReport> fill_from_recovery(SourceContext context,
                                                   const PartVersion& version,
                                                   GapList& gaps) override {
    RecoveryReport report = decoder::fill_from_recovery(context, version, base_name_,
                                                        {held_.bytes(), setting_.shape.size, gaps});
    if (!report.read && !report.unopened) return std::nullopt;
    return report;
  }
  void abandon() override { file_.discard(); }
  ExitCode install(std::optional<RecoveryReport>& recovery) override {
    // Written under its temporary name while its digest is computed beside; it takes its name
    // only once verified.
    const std::span<const std::uint8_t> bytes =
        held_.bytes().first(static_cast<std::size_t>(setting_.shape.size));
    auto write = [this, bytes] {
      parts::write_or_abort(setting_.console, file_, bytes.data(), bytes.size());
    };
    if (!recovery) {
      write();
    } else if (!recovery->read) {
      // The recovery files are there, but none could be read: their digest is not known.
      setting_.messages.digest_unchecked(setting_.name, DigestUnchecked::UNOPENED);
      file_.discard();
      return ExitCode::DIGEST_UNCHECKED;
    } else {
      recovery->digest = check_digest(bytes, recovery->digests, *digest_, write);
      setting_.messages.recovery_figures(*recovery);
      if (recovery->digest == DigestCheck::DIFFERS) {
        setting_.messages.digest_differs(setting_.name);
        file_.discard();
        return ExitCode::DIGEST_MISMATCH;
      }
      // A digest that was there but could not be computed, or a recovery file that could not be
      // opened and may have carried the digest that the others lack, leaves the file unproven.
      const bool unchecked = recovery->digest == DigestCheck::NOT_CHECKED ||
                             (recovery->digest == DigestCheck::NOT_RECEIVED && recovery->unopened);
      if (unchecked) {
        setting_.messages.digest_unchecked(
            setting_.name, recovery->digest == DigestCheck::NOT_CHECKED
                               ? (digest_->out_of_memory() ? DigestUnchecked::NO_MEMORY
                                                           : DigestUnchecked::NO_LIBRARY)
                               : DigestUnchecked::UNOPENED);
        file_.discard();
        return ExitCode::DIGEST_UNCHECKED;
      }
    }
    install_data_file(setting_, file_);
    return ExitCode::SUCCESS;
  }

 private:
  OutputSetting setting_;
  std::string base_name_;
  std::unique_ptr<recovery::Sha256> digest_;
  platform::ZeroedBlock held_;
  platform::OutputFile file_;
};

class MergeFile final : public RunOutput {
 public:
  MergeFile(const OutputSetting& setting, const MergeSetting& merge)
      : setting_(setting), merge_(merge), file_(create_output(setting, platform::FileMode::TEXT)) {
    parts::write_or_abort(setting.console, file_, merge.header_line, codec::LINE_LENGTH);
  }

  bool take(std::int64_t line, const std::uint8_t* payload) override {
    const std::int64_t sequence = line - merge_.base;
    // Only a part whose header contradicts the first parts' gives such a line: the merge file
    // cannot number it.
    if (sequence < 0 || sequence >= MERGE_LINE_LIMIT) return false;
    std::uint8_t merged[codec::LINE_BUFFER_SIZE];
    std::copy_n(payload, PAYLOAD_BYTES, merged + PAYLOAD_COLUMN);
    codec::encode_line(codec::LineMode::DATA, merged, static_cast<std::uint16_t>(sequence));
    codec::append_check_chars(merged);
    parts::write_line_or_abort(setting_.console, file_, merged, codec::LINE_LENGTH);
    return true;
  }
  void end_of_lines(std::int64_t next_line) override {
    const parts::PartHeader& primary = merge_.primary->header();
    std::uint8_t line[codec::LINE_BUFFER_SIZE];
    parts::build_trailer_line(primary.file_name, primary.creation_stamp,
                              static_cast<std::uint16_t>(next_line), line);
    parts::write_or_abort(setting_.console, file_, line, codec::LINE_LENGTH);
    parts::write_or_abort(setting_.console, file_, parts::END_LINES.data(),
                          parts::END_LINES.size());
    setting_.messages.merge_written(
        setting_.name, merge_.primary->name(),
        merge_.secondary != nullptr ? merge_.secondary->name() : merge_.secondary_name);
    // The complete file takes its name; an existing file of that name is replaced only now.
    parts::close_or_abort(setting_.console, file_);
  }
  // What both sources had is kept, whatever is still missing.
  void abandon() override {}
  ExitCode install(std::optional<RecoveryReport>& /*recovery*/) override {
    return ExitCode::SUCCESS;
  }
  bool restores_data_file() const override { return false; }

 private:
  OutputSetting setting_;
  MergeSetting merge_;
  platform::OutputFile file_;
};

}  // namespace

FileShape FileShape::of_size(std::int32_t size) {
  FileShape shape;
  shape.size = size;
  shape.last_line = codec::lines_of_size(size) - 1;
  shape.last_line_length = codec::last_line_length(size);
  return shape;
}

std::optional<RecoveryReport> RunOutput::fill_from_recovery(SourceContext /*context*/,
                                                            const PartVersion& /*version*/,
                                                            GapList& /*gaps*/) {
  return std::nullopt;
}

void RunOutput::end_of_lines(std::int64_t /*next_line*/) {}

std::unique_ptr<RunOutput> create_restored_file(const OutputSetting& setting) {
  return std::make_unique<RestoredFile>(setting);
}

std::unique_ptr<RunOutput> create_held_file(const OutputSetting& setting,
                                            const std::string& base_name) {
  return std::make_unique<HeldFile>(setting, base_name);
}

std::unique_ptr<RunOutput> create_merge_file(const OutputSetting& setting,
                                             const MergeSetting& merge) {
  return std::make_unique<MergeFile>(setting, merge);
}

}  // namespace korvex::decoder
