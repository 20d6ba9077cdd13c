// The file helpers of every job: opening what must exist, asking before an overwrite, the
// temporary file, and the end of a run on a failed write.
#include "parts/job_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "parts/exit_code.h"
#include "parts/file_names.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "platform/paths.h"

namespace korvex::parts {

void report_not_found(platform::Console& console, const std::string& name) {
  console.print_error("\nFile  '%-s'  not found, Correction file cannot be generated. \a \n",
                      platform::shown_name(name).c_str());
  end_run(ExitCode::NOT_FOUND);
}

void report_file_to_encode_not_found(platform::Console& console, const std::string& name) {
  console.print_error("\nFile  '%s'  not found; nothing was encoded. \a \n",
                      platform::shown_name(name).c_str());
  end_run(ExitCode::NOT_FOUND);
}

void report_first_part_not_found(platform::Console& console, const std::string& name,
                                 const std::string& named_directory) {
  console.print_error(
      "\nFile  '%s'  not found in the current directory, nor a saved copy of it. \a \n",
      platform::shown_name(name).c_str());
  if (named_directory.empty()) {
    console.print_error(
        "Nothing was decoded: check the name, and run korvex where the part files are.\n");
  } else {
    console.print_error(
        "Nothing was decoded: part files are read from the current directory;\n"
        "change to  '%s'  and run korvex there.\n",
        platform::shown_name(named_directory).c_str());
  }
  end_run(ExitCode::NOT_FOUND);
}

void report_no_header(platform::Console& console, std::string_view name) {
  console.print_error("No valid header found within first 20 lines of file  '%s' \a \n",
                      platform::shown_name(name).c_str());
}

void report_special_file(platform::Console& console, const std::string& name) {
  console.print_error("File  '%s'  is not a regular file; it is not read. \a \n",
                      platform::shown_name(name).c_str());
}

void refuse_special_file(platform::Console& console, const std::string& name) {
  report_special_file(console, name);
  end_run(ExitCode::REFUSED);
}

void refuse_unreadable(platform::Console& console, const std::string& name,
                       const std::string& path) {
  if (platform::is_special_file(path)) refuse_special_file(console, name);
  report_not_found(console, name);
}

void refuse_unreadable_file_to_encode(platform::Console& console, const std::string& path) {
  if (platform::is_special_file(path)) refuse_special_file(console, path);
  report_file_to_encode_not_found(console, path);
}

platform::LineReader open_existing(platform::Console& console, const std::string& name,
                                   std::size_t buffer_size) {
  platform::DirectoryIndex names("", {});
  return open_existing(console, name, buffer_size, names);
}

platform::LineReader open_existing(platform::Console& console, const std::string& name,
                                   std::size_t buffer_size, platform::DirectoryIndex& names) {
  const std::optional<std::string> found = names.find(name);
  if (!found) report_not_found(console, name);
  if (auto reader = platform::LineReader::open(*found, buffer_size)) return std::move(*reader);
  refuse_unreadable(console, name, *found);
}

void confirm_overwrite(platform::Console& console, const std::string& name) {
  if (!platform::entry_exists(name)) return;
  // Answered on the command line before the run: there is nothing to ask, and a script that runs
  // without a word on success stays without one.
  if (console.options().assume_yes) return;
  console.print_error("\n   File '%s' already exists, overwrite ? [y/n] \a ",
                      platform::shown_name(name).c_str());
  // A question that went to a file or a pipe would wait for a key nobody knows to press: it
  // counts as declined, the safe answer.
  const int key = console.question_seen(console.err()) ? console.read_key() : -1;
  if (key == 'y' || key == 'Y') {
    console.print_error(" yes\n");
    return;
  }
  console.print_error(" no\n");
  console.print_error("\nRename file or move it to another directory, then restart KORVEX\n");
  end_run(ExitCode::DECLINED);
}

void abort_on_open_error(platform::Console& console, const std::string& name) {
  // A FIFO at the name that no program reads would take the run's output only when one comes.
  if (errno == ENXIO) {
    console.print_error(
        "File  '%s'  cannot be opened: no program reads the FIFO of that name. \a \n",
        platform::shown_name(name).c_str());
    end_run(ExitCode::CANNOT_OPEN);
  }
  console.print_error("File  '%s'  cannot be opened. \a \n", platform::shown_name(name).c_str());
  end_run(ExitCode::CANNOT_OPEN);
}

void abort_on_write_error(platform::Console& console, platform::OutputFile& file) {
  const int error = errno;
  // A file that may not be replaced (read-only, or held open by another program, as Windows
  // keeps it) is named with that reason; any other failure is taken for a full disk.
  if (error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == ETXTBSY) {
    console.print_error("\n\rFile '%s' cannot be written: %s. \a\n\rIncomplete part deleted.\n\r",
                        platform::shown_name(file.path()).c_str(), std::strerror(error));
  } else {
    console.print_error(
        "\n\rPresumably, Disk full. File '%s' cannot be restored. \a\n\rIncomplete part "
        "deleted.\n\r",
        platform::shown_name(file.path()).c_str());
  }
  file.discard();
  end_run(ExitCode::WRITE_FAILED);
}

void write_or_abort(platform::Console& console, platform::OutputFile& file, const void* data,
                    std::size_t count) {
  if (!file.write(data, count)) abort_on_write_error(console, file);
}

void write_line_or_abort(platform::Console& console, platform::OutputFile& file,
                         const std::uint8_t* line, std::size_t length) {
  if (!file.write_line(line, length)) abort_on_write_error(console, file);
}

void close_or_abort(platform::Console& console, platform::OutputFile& file) {
  if (!file.close()) abort_on_write_error(console, file);
}

TemporaryFile create_temporary_file(platform::Console& console, const std::string& name) {
  confirm_overwrite(console, name);
  platform::remove_file(name);
  // The reason is the system's, taken right after the call that failed.
  auto fail = [&](int reason) {
    console.print_error("open failed : %s\n",
                        reason != 0 ? std::strerror(reason) : "unknown error");
    end_run(ExitCode::TEMP_FAILED);
  };
  // The name stays free for the run: anything that still stands there ends it. The file itself
  // takes a hidden name, which a run killed before its end leaves for the next run to sweep, not
  // under a name that a later run would ask about.
  errno = 0;
  if (platform::entry_exists(name)) fail(EEXIST);
  std::optional<platform::OutputFile> file =
      platform::OutputFile::create_hidden(name, platform::FileMode::TEXT, 1);
  if (!file) fail(errno);
  const std::optional<std::time_t> created = file->modification_time();
  if (!created) fail(errno);  // the file, still open, is deleted with its record
  return TemporaryFile{std::move(*file), platform::dos_stamp_from_time(*created)};
}

std::optional<std::string> name_clobbering_data(const std::string& data_path,
                                                const std::string& base, char letter,
                                                int part_count) {
  const std::optional<platform::FileIdentity> data = platform::file_identity(data_path);
  if (!data) return std::nullopt;
  // A file of one name can only be lost through that name, and only when it lies in the current
  // directory: then that one name is looked at, not all the run's names. Replacing a name of a
  // file that has others loses nothing either, but such a file is refused as before.
  if (platform::link_count(data_path) == 1u) {
    const std::size_t slash = data_path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : data_path.substr(0, slash + 1);
    const std::string file = data_path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (platform::file_identity(directory) != platform::file_identity(".")) return std::nullopt;
    const bool written = names_a_part(file, base, letter) ||
                         platform::equals_ignoring_case(file, part_file_name(base, letter, 0));
    if (!written || part_number_of(file) > part_count) return std::nullopt;
    const std::string name = part_file_name(base, letter, part_number_of(file));
    return platform::file_identity(name) == data ? std::optional(name) : std::nullopt;
  }
  std::string name = part_file_name(base, letter, 0);
  for (int part = 0; part <= part_count; ++part, name = next_part_name(name)) {
    if (platform::file_identity(name) == data) return name;
  }
  return std::nullopt;
}

void refuse_self_overwrite(platform::Console& console, const std::string& data_path,
                           const std::string& base, char letter, int part_count) {
  const std::optional<std::string> name = name_clobbering_data(data_path, base, letter, part_count);
  if (!name) return;
  console.print_error(
      "File  '%s'  is  '%s', which this run would overwrite while reading it.\n"
      "Copy it under another name first. \a \n",
      platform::shown_name(data_path).c_str(), platform::shown_name(*name).c_str());
  end_run(ExitCode::REFUSED);
}

void report_illegal_lines_per_part(platform::Console& console) {
  console.print_error("Illegal nnn - choose value 10..8192 \a \n");
}

void report_illegal_recovery_percent(platform::Console& console) {
  console.print_error("Illegal nn - choose value 1..50 \a \n");
}

void report_dos_name(platform::Console& console, const std::string& name,
                     const std::string& dos_name) {
  std::string why = dos_name_changes(name);
  if (why.empty()) why = "does not fit 8.3";  // a name shown otherwise than it is written
  console.print("\nName  '%s'  %s and is taken as  '%s'.\n", platform::shown_name(name).c_str(),
                why.c_str(), platform::shown_name(dos_name).c_str());
}

void report_too_large(platform::Console& console, const std::string& path, std::int64_t size) {
  console.print_error(
      "File  '%s'  has %s bytes; the header of a part holds at most %s bytes. \a \n",
      platform::shown_name(path).c_str(), grouped_number(size).c_str(),
      grouped_number(MAX_FILE_SIZE).c_str());
}

void refuse_too_large(platform::Console& console, const std::string& path, std::int64_t size) {
  report_too_large(console, path, size);
  end_run(ExitCode::REFUSED);
}

std::string grouped_number(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace korvex::parts
