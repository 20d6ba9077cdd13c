// The file helpers that every job uses: opening a file that must exist, asking before
// overwriting, the temporary file of a run, giving up on a failed write; and the refusals and
// notices that the driver and the jobs write alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace korvex::parts {

// The largest buffer that a run gives each of its streams (the driver gives less when memory is
// short).
inline constexpr std::size_t MAX_STREAM_BUFFER = 8192;

// Opens `name` (found without regard to case) for reading as text: the request file of a
// correction job. When it does not exist, prints the correction job's not-found message and ends
// the run with exit code 3; when it is not a regular file (a device or FIFO, which could be read
// forever), refuses it with exit code 5.
platform::LineReader open_existing(platform::Console& console, const std::string& name,
                                   std::size_t buffer_size);
// The same, with `name` looked up in `names` (a listing of the current directory).
platform::LineReader open_existing(platform::Console& console, const std::string& name,
                                   std::size_t buffer_size, platform::DirectoryIndex& names);

// The not-found messages of the jobs; each ends the run with exit code 3.
// The correction job's: its request file `name`, or the data file that the request names, is not
// there, so no correction file can be written.
[[noreturn]] void report_not_found(platform::Console& console, const std::string& name);
// The encode job's: the file to encode, `name` as given, is not there; nothing was encoded.
[[noreturn]] void report_file_to_encode_not_found(platform::Console& console,
                                                  const std::string& name);
// The decode job's: no first part `name` (NAME.L01 or NAME.C01) is in the current directory, nor
// a copy of it saved under another name. `named_directory` is the directory that the command
// line gave with the part ("../job/friend/"), empty when none: the message then says to run the
// decode there, where the parts are, as they are read from the current directory only.
[[noreturn]] void report_first_part_not_found(platform::Console& console, const std::string& name,
                                              const std::string& named_directory);

// Says that no header line was found in the first lines of the file `name`.
void report_no_header(platform::Console& console, std::string_view name);

// Says that `name` is not a regular file and is not read.
void report_special_file(platform::Console& console, const std::string& name);
// The same, then ends the run with exit code 5.
[[noreturn]] void refuse_special_file(platform::Console& console, const std::string& name);

// Ends the run as report_not_found does, or as refuse_special_file when `path` exists but is not
// a regular file: for an input of the correction job that could not be opened.
[[noreturn]] void refuse_unreadable(platform::Console& console, const std::string& name,
                                    const std::string& path);
// The same for the file to encode at `path`, with the encode job's not-found message.
[[noreturn]] void refuse_unreadable_file_to_encode(platform::Console& console,
                                                   const std::string& path);

// Returns when `name` does not exist or the user agrees to overwrite it; otherwise ends the run
// with exit code 4. End of input counts as "no". A console that assumes yes returns at once,
// without asking.
void confirm_overwrite(platform::Console& console, const std::string& name);

// Says that the output file `name` cannot be created and ends the run with exit code 12.
[[noreturn]] void abort_on_open_error(platform::Console& console, const std::string& name);

// Reports the failed write, deletes the incomplete `file` and ends the run with exit code 14.
[[noreturn]] void abort_on_write_error(platform::Console& console, platform::OutputFile& file);

// Writes through `file`; a failed write goes to abort_on_write_error.
void write_or_abort(platform::Console& console, platform::OutputFile& file, const void* data,
                    std::size_t count);
// Writes one line whose only newline is its last byte; a failed write goes to
// abort_on_write_error.
void write_line_or_abort(platform::Console& console, platform::OutputFile& file,
                         const std::uint8_t* line, std::size_t length);
// Closes `file`; a failure that shows only at closing goes to abort_on_write_error too.
void close_or_abort(platform::Console& console, platform::OutputFile& file);

// The temporary file of an encoding or correction run. It stays open and empty for the whole
// run, so that it is deleted however the run ends: by discard() at its end, when the record is
// destroyed on a fatal exit, and by the interrupt cleanup on Ctrl-C.
struct TemporaryFile {
  platform::OutputFile file;
  std::uint32_t creation_stamp = 0;  // its modification time: the run's creation stamp
};

// Asks before replacing `name`, deletes it and creates the temporary file of that name, under a
// hidden name beside it (see OutputFile::create_hidden), and returns it with its time. When
// `name` cannot be freed or the file cannot be created, prints "open failed : <reason>" and ends
// the run with exit code 11.
TemporaryFile create_temporary_file(platform::Console& console, const std::string& name);

// The first of BASE.<letter>00 (the temporary file) and the part files BASE.<letter>01 to
// BASE.<letter>nn (nn = `part_count` in hexadecimal) in the current directory that is the same
// file as `data_path` (by device and inode): the run would overwrite its data file while reading
// it. None when there is no such name. A data file of one name needs a look at that name only.
std::optional<std::string> name_clobbering_data(const std::string& data_path,
                                                const std::string& base, char letter,
                                                int part_count);

// Ends the run with exit code 5 when name_clobbering_data finds a name, saying which.
void refuse_self_overwrite(platform::Console& console, const std::string& data_path,
                           const std::string& base, char letter, int part_count);

// The words that the driver and the jobs write alike, each in one place.

// Says that the lines per part of "-s" lie outside 10..8192 ("Illegal nnn").
void report_illegal_lines_per_part(platform::Console& console);
// Says that the percent of "-r" lies outside 1..50 ("Illegal nn").
void report_illegal_recovery_percent(platform::Console& console);
// The notice that `name` is taken as `dos_name`, and why (see dos_name_changes): "Name 'my
// report.txt' does not fit 8.3 and is taken as 'MY_REPOR.TXT'."
void report_dos_name(platform::Console& console, const std::string& name,
                     const std::string& dos_name);
// Says that `path` has `size` bytes, more than the header of a part holds (MAX_FILE_SIZE).
void report_too_large(platform::Console& console, const std::string& path, std::int64_t size);
// The same, then ends the run with exit code 5.
[[noreturn]] void refuse_too_large(platform::Console& console, const std::string& path,
                                   std::int64_t size);

// `value` in decimal with a comma between groups of three digits: "16,380".
std::string grouped_number(std::int64_t value);

}  // namespace korvex::parts
