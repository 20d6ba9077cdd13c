// Fuzz target for the whole decode job: decode_run in-process on a primary source REPORT.L01, ...
// and optionally a secondary REPORT.C01, ... and recovery files REPORT.R01, ..., all cut from one
// input, in a fresh directory.
//
// Property: the run ends with a result or an exit code that a decoding run documents, never
// changes its sources, leaves no temporary file and writes nothing outside the directory; a
// request file it writes is sound in the layout that the correction job reads, a merge file is
// one sound part, and a restored data file has the size that its headers give. With recovery
// files: a run that ends with 0 restored a file whose SHA-256, computed here from the file
// written, is the digest that REPORT.R01 carries in a sound digest line, whenever every sound
// digest line of the recovery files gives that one digest; a run that ends with 17 (the digest
// differs) wrote neither the data file nor a request file.
//
// Input: one byte of options (the bits below), then the bytes of REPORT.L01; a marker "@@" +
// three letters or digits + "\n" starts the next file, REPORT.<those three> ("@@C01\n" the
// secondary source, "@@L02\n" the primary's second part, "@@R01\n" the first recovery file). No
// bytes before the first marker: REPORT.L01 is missing, and its header is rebuilt from another
// file where one has a readable header. The sealing options rebuild the lead group and check
// characters of 80-character lines and of the last 80 characters of longer ones, so that mutated
// header fields, manifest lines and sequence numbers, and lines behind junk, reach the code
// behind the line checks. The mail path options then send every file through a gateway (to UTF-8
// from Latin-1) or a mail client (quoted-printable), or both, so that sealed lines reach the
// detection and undoing of mail paths as well as mutated ones.
//
// A file cut as REPORT.Jab (a and b hexadecimal digits) is no file of its own: its bytes are
// joined to the file cut before it, that file's last a lines and the joined bytes' first b lines
// lost ("@@J41\n" between two parts: the first one's trailer and end lines and the second one's
// header lost). So an input holds parts and recovery files run together in one file across a
// lost boundary; and any file may stand under any name ("@@L02\n" before a recovery file's
// bytes: a recovery file saved as a part).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/decode_events.h"
#include "decoder/decode_run.h"
#include "decoder/line_source.h"
#include "decoder/part_catalog.h"
#include "fuzz_support.h"
#include "mailpath/path_undoer.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "parts/request_layout.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "recovery/file_digest.h"
#include "recovery/manifest.h"
#include "repair/bit_error.h"
#include "repair/counters.h"
#include "repair/table_file.h"

namespace {

using namespace korvex;
using fuzz::require;

constexpr std::uint8_t MERGE = 1;           // merge both sources into REPORT.L00 (needs a C01)
constexpr std::uint8_t SEAL_HEADERS = 2;    // header and manifest lines: lead group and check
constexpr std::uint8_t SEAL_DATA = 4;       // data lines: lead group of the value they decode to
constexpr std::uint8_t TABLE_FILE = 8;      // the table file is there: bit errors can be corrected
constexpr std::uint8_t SMALL_BUFFERS = 16;  // streams get the smallest buffer the driver gives
constexpr std::uint8_t TERMINAL = 32;       // the console speaks ANSI (the panel in place)
constexpr std::uint8_t TO_UTF8 = 64;        // files converted to UTF-8 from Latin-1
constexpr std::uint8_t QUOTED = 128;        // files made quoted-printable (after the UTF-8)

constexpr std::size_t MAX_FILES = 8;
constexpr const char* PRIMARY = "REPORT.L01";
constexpr const char* SECONDARY = "REPORT.C01";
constexpr const char* REQUEST = "REPORT.ERR";
constexpr const char* MERGED = "REPORT.L00";
constexpr const char* FIRST_RECOVERY = "REPORT.R01";
constexpr std::string_view RECOVERY_PREFIX = "REPORT.R";

// The text of a line in the line format: its 72 payload characters.
std::string_view payload_text(const std::uint8_t* line) {
  return {reinterpret_cast<const char*>(line + codec::PAYLOAD_COLUMN), codec::PAYLOAD_BYTES};
}

// The text lines of the line format, told apart by their first characters as the encoder writes
// them: a header's " KORVEX102 ...", the manifest's " KORVEX RECOVERY V1 ..." and " SHA256 ...".
// None for a data line and for the trailer.
std::optional<std::uint16_t> text_line_sequence(const std::uint8_t* line) {
  if (parts::is_trailer_line(line)) return std::nullopt;
  const std::string_view text = payload_text(line);
  if (text.starts_with(" KORVEX RECOVERY ")) return recovery::PARAMETERS_SEQUENCE;
  if (text.starts_with(" SHA256 ")) return recovery::DIGEST_SEQUENCE;
  if (text.starts_with(" KORVEX")) return codec::HEADER_SEQUENCE;
  return std::nullopt;
}

void seal(std::string& bytes, std::uint8_t options) {
  if ((options & (SEAL_HEADERS | SEAL_DATA)) == 0) return;
  fuzz::for_each_full_line(bytes, [options](std::uint8_t* line) {
    if (const std::optional<std::uint16_t> sequence = text_line_sequence(line)) {
      if (options & SEAL_HEADERS) fuzz::seal_text_line(line, *sequence);
    } else if (!parts::is_trailer_line(line)) {
      if (options & SEAL_DATA) fuzz::seal_data_line(line);
    }
  });
}

// Every byte above 0x7F as the two bytes of its UTF-8 form, as a gateway converts Latin-1.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

// Quoted-printable as a mail client writes it: "=" and bytes outside 0x20-0x7E as "=XX", soft
// line breaks before a line grows beyond 76 characters, LF line ends kept (with their CRs).
std::string quoted_printable(const std::string& bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  std::size_t column = 0;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      out += c;
      column = 0;
      continue;
    }
    std::string piece(1, c);
    if (byte == '=' || byte < 0x20 || byte > 0x7E) {
      piece = {'=', DIGITS[byte >> 4], DIGITS[byte & 0x0F]};
    }
    if (column + piece.size() > 75) {
      out += "=\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  }
  return out;
}

void send_through_mail(std::string& bytes, std::uint8_t options) {
  if (options & TO_UTF8) bytes = latin1_to_utf8(bytes);
  if (options & QUOTED) bytes = quoted_printable(bytes);
}

// A source's file opened as the run opens it: found without regard to case, its mail path
// undone.
std::optional<platform::LineReader> open_source(const char* name, std::size_t buffer_size) {
  const std::optional<std::string> found = platform::find_ignoring_case("", name);
  if (!found) return std::nullopt;
  return platform::LineReader::open(*found, buffer_size);
}

std::optional<platform::LineReader> open_undone(const char* name, std::size_t buffer_size,
                                                mailpath::PathUndoer& paths) {
  std::optional<platform::LineReader> reader = open_source(name, buffer_size);
  if (reader) paths.open(*reader);
  return reader;
}

// The data file's name and size as the run takes them: from the primary's first header, parsed
// after the secondary's, with the size of the secondary's when the primary's does not give one.
// The searches repair candidate lines as the run's do, with the table file when the run has it
// (the process's loaded table, which gives the same corrections as the run's own load).
struct Expected {
  bool headers = false;
  std::string data_name;
  std::uint32_t file_stamp = 0;
  std::int64_t file_size = 0;
};

Expected expected_data_file(bool two_sources, bool table_file, std::size_t buffer_size) {
  Expected expected;
  repair::Counters counters;
  repair::BitTable no_table;
  no_table.bit_correction_off = true;
  repair::RepairContext repairs{counters, table_file ? fuzz::loaded_table() : no_table,
                                fuzz::table_file()};
  decoder::HeaderRepair header_repair(repairs);
  mailpath::PathUndoer paths;
  parts::PartHeader secondary;
  if (two_sources) {
    std::optional<platform::LineReader> reader = open_undone(SECONDARY, buffer_size, paths);
    if (!reader || !parts::find_header(*reader, secondary, &header_repair)) {
      return expected;
    }
  }
  parts::PartHeader primary;
  primary.file_size = secondary.file_size;
  std::optional<platform::LineReader> reader = open_undone(PRIMARY, buffer_size, paths);
  if (!reader || !parts::find_header(*reader, primary, &header_repair) ||
      primary.tag == parts::RECOVERY_TAG) {
    // The run rebuilds it from another file's header, as its catalog finds one (a recovery
    // file under the first part's name is no first part).
    platform::DirectoryIndex names("", {});
    decoder::DecodeEvents events;
    decoder::PartCatalog catalog(names, buffer_size, repairs, events);
    const std::optional<parts::PartHeader> rebuilt =
        catalog.rebuild_first_header(PRIMARY, !reader.has_value());
    if (!rebuilt) return expected;
    primary = *rebuilt;
  }
  expected.headers = true;
  expected.data_name = primary.file_name;
  expected.file_stamp = primary.file_stamp;
  expected.file_size = primary.file_size;
  return expected;
}

// The lines of `bytes` from line `first` on (each with its line end), and the bytes without
// their last `count` lines.
std::string_view lines_from(std::string_view bytes, int first) {
  std::size_t at = 0;
  for (int k = 0; k < first && at < bytes.size(); ++k) {
    const std::size_t end = bytes.find('\n', at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
  }
  return bytes.substr(at);
}

void drop_last_lines(std::string& bytes, int count) {
  for (int k = 0; k < count && !bytes.empty(); ++k) {
    // The line end of the line before the last one (a last line may lack its own).
    const std::size_t before =
        bytes.back() == '\n'
            ? (bytes.size() < 2 ? std::string::npos : bytes.rfind('\n', bytes.size() - 2))
            : bytes.rfind('\n');
    bytes.resize(before == std::string::npos ? 0 : before + 1);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const int upper = std::toupper(static_cast<unsigned char>(c));
  return upper >= 'A' && upper <= 'F' ? upper - 'A' + 10 : -1;
}

// Joins every file cut as REPORT.Jab to the file before it (see the input above).
void join_files(std::vector<fuzz::InputFile>& files) {
  constexpr std::string_view JOIN = "REPORT.J";
  std::vector<fuzz::InputFile> joined;
  for (fuzz::InputFile& file : files) {
    const std::string_view name = file.name;
    const bool join = name.size() == JOIN.size() + 2 && name.starts_with(JOIN);
    const int lost_before = join ? hex_value(name[JOIN.size()]) : -1;
    const int lost_after = join ? hex_value(name[JOIN.size() + 1]) : -1;
    if (lost_before < 0 || lost_after < 0 || joined.empty()) {
      if (!join) joined.push_back(std::move(file));
      continue;
    }
    std::string& into = joined.back().bytes;
    drop_last_lines(into, lost_before);
    into.append(lines_from(file.bytes, lost_after));
  }
  files = std::move(joined);
}

bool is_input(const std::vector<fuzz::InputFile>& files, const std::string& name) {
  for (const fuzz::InputFile& file : files) {
    if (file.name == name) return true;
  }
  return false;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A file that the run may take for a recovery file: REPORT.R.., in any case.
bool is_recovery_name(const std::string& name) {
  return name.size() >= RECOVERY_PREFIX.size() &&
         same_ignoring_case(std::string_view(name).substr(0, RECOVERY_PREFIX.size()),
                            RECOVERY_PREFIX);
}

// The lines of `bytes` that are sound as they stand: 80 characters with their line end (LF or
// CR LF) that match their check; each is handed to `take` in a line buffer, with the offset at
// which it begins, and `take` ends the walk by returning false.
template <typename Take>
void for_each_sound_line(const std::string& bytes, Take take) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) return;
    std::size_t end = newline;
    if (end > start && bytes[end - 1] == '\r') --end;
    if (end - start == codec::NEWLINE_COLUMN) {
      std::uint8_t line[codec::LINE_BUFFER_SIZE] = {};
      bytes.copy(reinterpret_cast<char*>(line), codec::NEWLINE_COLUMN, start);
      line[codec::NEWLINE_COLUMN] = '\n';
      if (codec::matches_check(line) && !take(line, start)) return;
    }
    start = newline + 1;
  }
}

// Decoded from a copy: the line stays as read.
bool is_text_line_of(const std::uint8_t* line, std::uint16_t sequence) {
  std::uint8_t copy[codec::LINE_BUFFER_SIZE];
  std::copy_n(line, codec::LINE_BUFFER_SIZE, copy);
  return codec::decode_line(codec::LineMode::TEXT, copy) == sequence;
}

// The 64 hexadecimal digits of a sound digest line as the encoder writes it (" SHA256 " and the
// digits in upper case); none for any other line.
std::optional<std::string> digest_digits(const std::uint8_t* line) {
  if (!is_text_line_of(line, recovery::DIGEST_SEQUENCE)) return std::nullopt;
  constexpr std::string_view MARK = " SHA256 ";
  const std::string_view text = payload_text(line);
  if (!text.starts_with(MARK)) return std::nullopt;
  const std::string_view digits = text.substr(MARK.size());
  if (digits.size() != 2 * recovery::DIGEST_BYTES) return std::nullopt;
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return std::string(digits);
}

// The digest that the run must have checked the restored file against, read from the files as
// they lie in the directory: the one of the digest lines of REPORT.R01, when that file begins
// with a sound header line of its first recovery part for the data file of the run (name, date
// and size), carries a sound digest line before its trailer, and every sound digest line of
// every file that may be taken for a recovery file gives the same digits. None otherwise: then
// which digest the run received depends on what it made of damaged lines.
std::optional<std::string> recovery_digest(const std::vector<fuzz::InputFile>& files,
                                           const Expected& expected) {
  const fuzz::InputFile* first = nullptr;
  for (const fuzz::InputFile& file : files) {
    if (!same_ignoring_case(file.name, FIRST_RECOVERY)) continue;
    if (first != nullptr || file.name != FIRST_RECOVERY) return std::nullopt;  // several, or
    first = &file;                                                             // another case
  }
  if (first == nullptr) return std::nullopt;
  bool header = false;
  bool at_start = true;
  std::optional<std::string> digits;
  for_each_sound_line(first->bytes, [&](const std::uint8_t* line, std::size_t offset) {
    if (at_start) {
      // The file's first line, so that no search for the header could find another one.
      at_start = false;
      if (offset != 0 || !is_text_line_of(line, codec::HEADER_SEQUENCE)) return false;
      parts::PartHeader parsed;
      parts::parse_header_text(payload_text(line), parsed);
      header = parsed.tag == parts::RECOVERY_TAG && parsed.part_number == 1 &&
               parsed.file_name == expected.data_name && parsed.file_stamp == expected.file_stamp &&
               parsed.file_size == expected.file_size;
      return header;
    }
    if (parts::is_trailer_line(line)) return false;
    if (!digits) digits = digest_digits(line);
    return !digits;
  });
  if (!header || !digits) return std::nullopt;
  bool agree = true;
  for (const fuzz::InputFile& file : files) {
    if (!is_recovery_name(file.name)) continue;
    for_each_sound_line(file.bytes, [&](const std::uint8_t* line, std::size_t) {
      const std::optional<std::string> other = digest_digits(line);
      if (other && *other != *digits) agree = false;
      return agree;
    });
  }
  if (!agree) return std::nullopt;
  return digits;
}

// The SHA-256 of the file `name` as it lies in the directory, in upper-case hexadecimal digits;
// none when it cannot be read or OpenSSL gives no digest.
std::optional<std::string> file_digest_digits(const std::string& name) {
  const std::optional<std::string> bytes = fuzz::read_file(name);
  if (!bytes) return std::nullopt;
  const std::optional<recovery::FileDigest> digest =
      recovery::sha256({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!digest) return std::nullopt;
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : *digest) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0F];
  }
  return text;
}

// A request file crosses the channel as the part files do: every line but the end lines is a
// sound text line, the header (tag "ERQ", 1 to 100 ranges) first, then request lines 0, 1, ...
// of seven-digit hexadecimal pairs and "RQ", which the correction job reads without repair.
void check_request_file(std::size_t buffer_size) {
  std::optional<platform::LineReader> reader = platform::LineReader::open(REQUEST, buffer_size);
  require(reader.has_value(), "the request file does not open");
  std::uint8_t line[parts::HEADER_READ_LIMIT + 1];
  auto sound_line = [&](std::uint16_t sequence) {
    return reader->read_line(line, sizeof line) == codec::LINE_LENGTH &&
           line[codec::NEWLINE_COLUMN] == '\n' && codec::matches_check(line) &&
           codec::decode_line(codec::LineMode::TEXT, line) == sequence;
  };
  auto text = [&line](int column, int count) {
    return std::string_view(reinterpret_cast<const char*>(line) + codec::PAYLOAD_COLUMN + column,
                            count);
  };
  require(sound_line(codec::HEADER_SEQUENCE), "the request file's header line is not sound");
  parts::PartHeader header;
  parts::parse_header_text(text(0, codec::PAYLOAD_BYTES), header);
  require(header.tag == parts::REQUEST_TAG, "the request file's header has not the tag ERQ");
  require(header.first_line >= 1 && header.first_line <= parts::MAX_RANGES,
          "the request file asks for no range or for more than 100");
  const int request_lines =
      (header.first_line + parts::RANGES_PER_LINE - 1) / parts::RANGES_PER_LINE;
  for (int j = 0; j < request_lines; ++j) {
    require(sound_line(static_cast<std::uint16_t>(j)), "a request line is not sound");
    require(text(parts::REQUEST_MARK_COLUMN, static_cast<int>(parts::REQUEST_MARK.size())) ==
                parts::REQUEST_MARK,
            "a request line has not \"RQ\" in its place");
    for (char c : text(0, parts::REQUEST_MARK_COLUMN)) {
      require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'),
              "a request line holds other than hexadecimal digits");
    }
  }
}

// The merge file is one part in the line format: a sound header line of tag "MER", sound data
// lines, a trailer line and the end lines.
void check_merge_file(std::size_t buffer_size) {
  std::optional<platform::LineReader> reader = platform::LineReader::open(MERGED, buffer_size);
  require(reader.has_value(), "the merge file does not open");
  std::uint8_t line[parts::HEADER_READ_LIMIT + 1];
  auto read_sound = [&]() {
    return reader->read_line(line, sizeof line) == codec::LINE_LENGTH &&
           line[codec::NEWLINE_COLUMN] == '\n' && codec::matches_check(line);
  };
  require(read_sound() && codec::decode_line(codec::LineMode::TEXT, line) == codec::HEADER_SEQUENCE,
          "the merge file's header line is not sound");
  parts::PartHeader header;
  parts::parse_header_text(
      std::string_view(reinterpret_cast<const char*>(line) + codec::PAYLOAD_COLUMN,
                       codec::PAYLOAD_BYTES),
      header);
  require(header.tag == "MER", "the merge file's header has not the tag MER");
  for (;;) {
    require(read_sound(), "a line of the merge file is not sound");
    if (parts::is_trailer_line(line)) break;
    require(codec::decode_line(codec::LineMode::DATA, line) < codec::DATA_SEQUENCE_LIMIT,
            "a data line of the merge file has no sequence value");
  }
  std::string rest;
  for (int length; (length = reader->read_line(line, sizeof line)) > 0;) {
    rest.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length));
  }
  require(rest == parts::END_LINES, "the merge file does not end with the end lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t options = size > 0 ? data[0] : 0;
  const std::string_view rest =
      size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1) : "";
  std::vector<fuzz::InputFile> files = fuzz::split_input(rest, PRIMARY, "REPORT.", MAX_FILES);
  join_files(files);
  for (fuzz::InputFile& file : files) {
    seal(file.bytes, options);
    send_through_mail(file.bytes, options);
  }

  fuzz::SandboxRun run;
  for (const fuzz::InputFile& file : files) {
    if (file.name != PRIMARY || !file.bytes.empty()) fuzz::write_file(file.name, file.bytes);
  }
  const std::size_t buffer_size = fuzz::stream_buffer((options & SMALL_BUFFERS) != 0);
  fuzz::QuietConsole quiet((options & TERMINAL) != 0);

  const bool two_sources = open_source(SECONDARY, buffer_size).has_value();
  const bool table_file = (options & TABLE_FILE) != 0;
  const std::optional<std::string> table_directory =
      table_file ? std::optional(fuzz::sandbox().table_directory()) : std::nullopt;
  const Expected expected = expected_data_file(two_sources, table_file, buffer_size);
  const bool merge = (options & MERGE) != 0 && two_sources;

  decoder::DecodeJob job;
  job.base_name = "REPORT";
  job.merge = merge;
  job.buffer_size = buffer_size;
  job.table_directory = table_directory;
  int code = -1;
  bool fatal = false;
  try {
    code = static_cast<int>(decoder::decode_run(job, quiet.console()));
  } catch (const parts::FatalExit& exit) {
    fatal = true;
    code = static_cast<int>(exit.code);
  }

  constexpr int DIGEST_MISMATCH = static_cast<int>(parts::ExitCode::DIGEST_MISMATCH);
  if (fatal) {
    // No first part and no header to rebuild its own from, declined overwrite, refused header,
    // no header, mismatched sources. A file that cannot be created or written is no outcome of
    // any input in a writable directory; a request holds any number of gaps.
    require(code == 3 || code == 4 || code == 5 || code == 6 || code == 7 || code == 8,
            "decode_run ended with an unexpected exit code");
  } else {
    require(code == 0 || code == 1 || code == DIGEST_MISMATCH,
            "decode_run returned neither 0, 1 nor 17");
    require(expected.headers, "decode_run ran without the headers the sources have");
  }
  // The sources are read, never changed; the temporary outputs are gone however the run ended.
  for (const fuzz::InputFile& file : files) {
    const std::optional<std::string> now = fuzz::read_file(file.name);
    require(now ? *now == file.bytes : file.bytes.empty(), "decode_run changed one of its sources");
  }
  for (const std::string& name : fuzz::list_directory(".")) {
    require(name.empty() || name[0] != '.', "decode_run left a temporary file");
  }
  if (fatal) return 0;
  if (code == 1) check_request_file(buffer_size);
  if (merge) check_merge_file(buffer_size);
  if (code == 0 && !merge) {
    // Every line arrived, so the restored file has exactly the size that the headers give.
    require(platform::file_size(expected.data_name) == expected.file_size,
            "the restored data file does not have the size of the headers");
  }
  if (code == 0 && expected.data_name != REQUEST && !is_input(files, REQUEST)) {
    require(!platform::file_exists(REQUEST), "a request file although nothing is missing");
  }
  if (code == DIGEST_MISMATCH) {
    bool recovery_file = false;
    for (const fuzz::InputFile& file : files)
      recovery_file = recovery_file || is_recovery_name(file.name);
    require(recovery_file && !merge, "exit 17 without recovery files, or in a merge");
    require(is_input(files, expected.data_name) || !platform::file_exists(expected.data_name),
            "exit 17, and the data file was written");
    require(is_input(files, REQUEST) || !platform::file_exists(REQUEST),
            "exit 17, and a request file was written");
  }
  // The digest is read from the files as they lie, which the mail paths would change.
  if (code == 0 && !merge && expected.file_size > 0 && (options & (TO_UTF8 | QUOTED)) == 0) {
    if (const std::optional<std::string> sent = recovery_digest(files, expected)) {
      const std::optional<std::string> restored = file_digest_digits(expected.data_name);
      require(!restored || *restored == *sent,
              "exit 0 with a restored file whose SHA-256 is not the one its recovery files carry");
    }
  }
  return 0;
}
