// The encode job: checks the data file, takes its date and the run's creation stamp, and lets the
// part-writing loop turn every block of the file into NAME.L01, NAME.L02, ...; with "-r" the
// recovery lines are computed from the same blocks and written as NAME.R01, ... after the parts.
#include "encoder/encode_job.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "codec/line_format.h"
#include "encoder/part_writer.h"
#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/job_files.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "recovery/background_encoder.h"
#include "recovery/manifest.h"
#include "recovery/recovery_encoder.h"
#include "recovery/recovery_layout.h"
#include "repair/table_file.h"

namespace korvex::encoder {

using parts::end_run;
using parts::ExitCode;

namespace {

// The system's cryptography library (libcrypto, or CNG on Windows) could not compute the digest
// (not installed, no provider of SHA-256): the parts are written, a manifest without the digest
// would prove nothing. A digest that failed for lack of memory ends the run as any lack of
// memory does (exit code 16, the incomplete files deleted).
[[noreturn]] void digest_unavailable(platform::Console& console,
                                     const recovery::RecoveryEncoder& encoder) {
  if (encoder.digest_out_of_memory()) throw std::bad_alloc();
  console.print_error(
      "\nThe SHA-256 of the cryptography library is not available; no recovery files were "
      "written. \a \n");
  end_run(ExitCode::REFUSED);
}

// The part writer reads the data file into the rooms of the recovery threads' hand-over.
class RecoveryReceiver final : public BlockReceiver {
 public:
  explicit RecoveryReceiver(recovery::BackgroundEncoder& background) : background_(background) {}
  std::uint8_t* room(int count) override { return background_.room(count); }
  void received(std::int32_t first_line, int count) override {
    background_.lines_written(first_line, count);
  }

 private:
  recovery::BackgroundEncoder& background_;
};

// The parts that the recovery lines of `layout` fill at `lines_per_part`.
int recovery_part_count(const recovery::RecoveryLayout& layout, int lines_per_part) {
  const LineRange all{0, static_cast<std::int32_t>(layout.recovery_lines - 1)};
  return count_parts(std::span(&all, 1), lines_per_part);
}

// The recovery files of a sequence whose parts `data_sequence` describes: the same data file,
// run and part size, their own letter, tag and count, the manifest after every header.
void write_recovery_files(const PartSequence& data_sequence, recovery::RecoveryEncoder& encoder,
                          int percent, std::size_t buffer_size, platform::Console& console) {
  recovery::Manifest manifest{{encoder.layout(), percent}, {}};
  if (!encoder.finish_digest(manifest.digest)) digest_unavailable(console, encoder);
  PartSequence sequence = data_sequence;
  sequence.letter = parts::RECOVERY_LETTER;
  sequence.header.tag = parts::RECOVERY_TAG;
  sequence.header.part_count = static_cast<std::uint16_t>(
      recovery_part_count(encoder.layout(), sequence.header.lines_per_part));
  sequence.manifest_lines.resize(recovery::MANIFEST_LINES);
  recovery::build_manifest_lines(manifest, sequence.manifest_lines[0].data(),
                                 sequence.manifest_lines[1].data());
  write_parts_from(sequence, encoder.recovery_lines(), buffer_size, console);
}

// The files of one sequence: "3 parts NAME.L01 to NAME.L03", "1 part NAME.L01".
std::string files_text(const std::string& base, char letter, int count, const char* what) {
  std::string text = std::to_string(count) + " " + what + (count == 1 ? " " : "s ");
  text += parts::part_file_name(base, letter, 1);
  if (count > 1) text += " to " + parts::part_file_name(base, letter, count);
  return text;
}

// The last line of an encode: what to send, and how large the largest of those files is.
std::string send_line(const std::string& base, int part_count, int recovery_parts,
                      std::int64_t largest_bytes) {
  std::string line = "Send " + files_text(base, parts::ENCODED_LETTER, part_count, "part");
  if (recovery_parts > 0) {
    line += " and " + files_text(base, parts::RECOVERY_LETTER, recovery_parts, "recovery file");
  }
  const bool several = part_count + recovery_parts > 1;
  line +=
      ", " + parts::grouped_number(largest_bytes) + (several ? " bytes each at most." : " bytes.");
  return line;
}

// Ends the run with exit code 5 when the 8.3 name of the data file is one that every receiver
// refuses to restore, as its decoder checks a header's name: one of the names of the transfer's
// own parts, correction or recovery files ("REPORT.L01 " travels as REPORT.L01, the name of its
// first part), or the table file's. dos_name already maps what it can (devices, a leading "-",
// characters that DOS cannot hold); these it cannot without renaming the parts of every file.
void refuse_unrestorable_name(platform::Console& console, const EncodeJob& job) {
  const std::optional<std::string_view> fault =
      parts::data_name_fault(job.data_name, job.base_name, repair::TABLE_FILE_NAME);
  if (!fault) return;
  console.print_error(
      "File  '%s'  would travel as  '%s', which %.*s: no receiver would restore it.\n"
      "Copy it under another name first. \a \n",
      platform::shown_name(job.full_path).c_str(), platform::shown_name(job.data_name).c_str(),
      static_cast<int>(fault->size()), fault->data());
  end_run(ExitCode::REFUSED);
}

}  // namespace

ExitCode encode_file(const EncodeJob& job, platform::Console& console) {
  if (job.lines_per_part < 1 || job.lines_per_part > parts::MAX_LINES_PER_PART) {
    parts::report_illegal_lines_per_part(console);
    end_run(ExitCode::FAILED);
  }
  if (job.recovery_percent != 0 && (job.recovery_percent < recovery::MIN_RECOVERY_PERCENT ||
                                    job.recovery_percent > recovery::MAX_RECOVERY_PERCENT)) {
    parts::report_illegal_recovery_percent(console);
    end_run(ExitCode::FAILED);
  }
  std::optional<platform::ByteReader> data =
      platform::ByteReader::open(job.full_path, job.buffer_size);
  const std::optional<std::int64_t> size = platform::file_size(job.full_path);
  if (!data || !size) parts::refuse_unreadable_file_to_encode(console, job.full_path);

  refuse_unrestorable_name(console, job);
  // No number of lines per part helps a file that the header's size field cannot hold.
  if (*size > parts::MAX_FILE_SIZE) {
    parts::report_too_large(console, job.full_path, *size);
    console.print_error("No -s helps: the limit holds for parts of any size.\n");
    end_run(ExitCode::REFUSED);
  }
  const std::int64_t bytes_per_part = std::int64_t{job.lines_per_part} * codec::PAYLOAD_BYTES;
  // An empty file still travels as one part, so that the receiver can restore it.
  const std::int64_t part_count =
      std::max<std::int64_t>((*size + bytes_per_part - 1) / bytes_per_part, 1);
  if (part_count > parts::MAX_PARTS) {
    console.print_error("nnn = %i  too small \a \n", job.lines_per_part);
    // Each line per part carries one block in every one of the most parts.
    constexpr std::int64_t BYTES_PER_LINE_OF_ALL_PARTS =
        std::int64_t{parts::MAX_PARTS} * codec::PAYLOAD_BYTES;
    const std::int64_t least =
        (*size + BYTES_PER_LINE_OF_ALL_PARTS - 1) / BYTES_PER_LINE_OF_ALL_PARTS;
    console.print_error("Choose -s %lld or more: a file travels in %d parts at most.\n",
                        static_cast<long long>(least), parts::MAX_PARTS);
    end_run(ExitCode::TOO_MANY_PARTS);
  }
  // An empty file has no data line, and so nothing that recovery lines could restore.
  const std::int64_t blocks = codec::lines_of_size(*size);
  std::optional<recovery::RecoveryEncoder> recovery;
  int recovery_parts = 0;
  if (job.recovery_percent > 0 && blocks > 0) {
    const recovery::RecoveryLayout layout =
        recovery::plan_layout(blocks, recovery::recovery_line_count(blocks, job.recovery_percent));
    recovery_parts = recovery_part_count(layout, job.lines_per_part);
    recovery.emplace(layout, *size);
    // The library loaded and the recovery shards' memory taken before anything is written: a
    // run that lacks the memory for them ends before its first file.
    recovery->prepare_digest();
    if (recovery->digest_out_of_memory()) throw std::bad_alloc();
    recovery->prepare_recovery();
  }

  const char letter = parts::ENCODED_LETTER;
  parts::refuse_self_overwrite(console, job.full_path, job.base_name, letter,
                               static_cast<int>(part_count));
  if (recovery) {
    parts::refuse_self_overwrite(console, job.full_path, job.base_name, parts::RECOVERY_LETTER,
                                 recovery_parts);
  }
  parts::confirm_overwrite(console, parts::part_file_name(job.base_name, letter, 1));
  if (recovery) {
    parts::confirm_overwrite(console,
                             parts::part_file_name(job.base_name, parts::RECOVERY_LETTER, 1));
  }
  platform::remove_leftovers("", job.base_name + ".");  // of killed runs of this job

  const std::optional<std::uint32_t> file_stamp = platform::file_dos_stamp(job.full_path);
  if (!file_stamp) parts::report_file_to_encode_not_found(console, job.full_path);

  parts::TemporaryFile temporary_file =
      parts::create_temporary_file(console, parts::part_file_name(job.base_name, letter, 0));

  PartSequence sequence;
  sequence.base_name = job.base_name;
  sequence.letter = letter;
  sequence.header.file_name = job.data_name;
  sequence.header.file_stamp = *file_stamp;
  sequence.header.file_size = static_cast<std::int32_t>(*size);
  sequence.header.part_count = static_cast<std::uint16_t>(part_count);
  sequence.header.lines_per_part = static_cast<std::uint16_t>(job.lines_per_part);
  sequence.header.creation_stamp = temporary_file.creation_stamp;
  sequence.header.tag = parts::ENCODED_TAG;

  // The whole file is one range: lines 0 to the last block. An empty file has none, and its
  // one part holds only its header and trailer.
  const LineRange whole{0, static_cast<std::int32_t>(blocks - 1)};
  if (blocks == 0) {
    write_empty_part(sequence, job.buffer_size, console);
  } else if (!recovery) {
    write_parts(sequence, std::span(&whole, 1), *data, job.buffer_size, console);
  } else {
    // The recovery lines are computed from the blocks as the parts are written from them (the
    // file is read once), on a thread beside the writer.
    recovery::BackgroundEncoder background(*recovery);
    RecoveryReceiver receiver(background);
    write_parts(sequence, std::span(&whole, 1), *data, job.buffer_size, console, &receiver, true);
    background.finish();
    write_recovery_files(sequence, *recovery, job.recovery_percent, job.buffer_size, console);
  }

  temporary_file.file.discard();  // the empty temporary file goes once the last part is closed
  console.print("   File  '%s'  encoded.\n", platform::shown_name(job.data_name).c_str());
  // The notice of the 8.3 name stood before the progress; the last lines say it again.
  const std::string own_name = platform::file_name_of(job.full_path);
  if (!parts::fits_dos_name(own_name) && !console.quiet()) {
    console.print("   Parts named %s for  '%s'.\n", job.base_name.c_str(),
                  platform::shown_name(own_name).c_str());
  }
  const std::int64_t data_part_lines = std::min<std::int64_t>(blocks, job.lines_per_part);
  std::int64_t largest = parts::part_file_bytes(data_part_lines);
  if (recovery) {
    const std::int64_t recovery_part_lines =
        std::min<std::int64_t>(recovery->layout().recovery_lines, job.lines_per_part);
    largest = std::max(
        largest, parts::part_file_bytes(recovery_part_lines, recovery::RECOVERY_FILE_EXTRA_LINES));
  }
  console.print(
      "   %s\n",
      send_line(job.base_name, static_cast<int>(part_count), recovery_parts, largest).c_str());
  return ExitCode::SUCCESS;
}

}  // namespace korvex::encoder
