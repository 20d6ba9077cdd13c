// Fuzz target for the correction job: answer_request in-process on an arbitrary request file
// REPORT.ERR, beside a data file REPORT.TXT whose date and time the seed requests name.
//
// Property: the job answers or refuses with an exit code that it documents, changes neither the
// request nor the data file (nor its date), writes nothing into the data file's directory or
// outside the current one, and leaves behind nothing but correction parts for the data file.
//
// Input: one byte of options (the bits below), then the bytes of REPORT.ERR. With SEAL every
// line of a written line's length gets its lead group and check characters again (the first the
// header's sequence value, the next ones 0, 1, 2, ..., the request lines), so that mutated ranges
// and header fields reach the code behind the request's checks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "codec/line_format.h"
#include "encoder/correction_job.h"
#include "fuzz_support.h"
#include "parts/exit_code.h"
#include "parts/header_line.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using namespace korvex;
using fuzz::require;

constexpr std::uint8_t SEAL = 1;            // written lines get lead group and check again
constexpr std::uint8_t DATA_DIRECTORY = 2;  // the data file lies in data/, as named on the
                                            // command line "data/REPORT.ERR"
constexpr std::uint8_t SMALL_BUFFERS = 4;   // streams get the smallest buffer the driver gives

constexpr const char* REQUEST = "REPORT.ERR";
constexpr const char* DATA_NAME = "REPORT.TXT";
constexpr const char* DATA_SUBDIRECTORY = "data";
// The data file of the seed requests (fuzz/make_corpus.sh makes the same one): 3000 bytes of
// text, dated 2024-03-15 10:20:30 local time.
constexpr std::size_t DATA_SIZE = 3000;
constexpr std::string_view DATA_LINE = "The quick brown fox jumps over the lazy dog 0123456789\n";
constexpr std::uint32_t DATA_STAMP =
    (44u << 25 | 3u << 21 | 15u << 16) | (10u << 11 | 20u << 5 | 15u);
static_assert(DATA_STAMP == 0x586F528F);

std::string data_file_bytes() {
  std::string bytes;
  while (bytes.size() < DATA_SIZE) bytes += DATA_LINE;
  bytes.resize(DATA_SIZE);
  return bytes;
}

void seal(std::string& bytes) {
  int next = -1;  // the header first, then the request lines from 0
  fuzz::for_each_full_line(bytes, [&next](std::uint8_t* line) {
    fuzz::seal_text_line(line,
                         next < 0 ? codec::HEADER_SEQUENCE : static_cast<std::uint16_t>(next));
    ++next;
  });
}

// A correction part that the job wrote: NAME.Cnn with a header of tag "COR" for the data file's
// date and time.
bool is_correction_part(const std::string& name, std::size_t buffer_size) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.size() != dot + 4 || name[dot + 1] != 'C') return false;
  if (name.compare(dot + 2, 2, "00") == 0) return false;  // the temporary file
  std::optional<platform::LineReader> reader = platform::LineReader::open(name, buffer_size);
  parts::PartHeader header;
  return reader && parts::find_header(*reader, header) && header.tag == "COR" &&
         header.file_stamp == DATA_STAMP;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t options = size > 0 ? data[0] : 0;
  std::string request =
      size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
  if (options & SEAL) seal(request);

  fuzz::SandboxRun run;
  const bool in_directory = (options & DATA_DIRECTORY) != 0;
  std::string data_path = DATA_NAME;
  if (in_directory) {
    std::error_code error;
    std::filesystem::create_directory(DATA_SUBDIRECTORY, error);
    require(!error, "cannot create the data directory");
    data_path = std::string(DATA_SUBDIRECTORY) + "/" + DATA_NAME;
  }
  const std::string data_bytes = data_file_bytes();
  fuzz::write_file(data_path, data_bytes);
  require(platform::set_file_dos_stamp(data_path, DATA_STAMP), "cannot date the data file");
  fuzz::write_file(REQUEST, request);
  const std::size_t buffer_size = fuzz::stream_buffer((options & SMALL_BUFFERS) != 0);
  std::optional<platform::LineReader> reader = platform::LineReader::open(REQUEST, buffer_size);
  require(reader.has_value(), "the request file does not open");
  fuzz::QuietConsole quiet;

  encoder::CorrectionJob job{REQUEST, std::move(*reader),
                             in_directory ? std::string(DATA_SUBDIRECTORY) + "/" : "", buffer_size};
  int code = -1;
  bool fatal = false;
  try {
    code = static_cast<int>(encoder::answer_request(job, quiet.console()));
  } catch (const parts::FatalExit& exit) {
    fatal = true;
    code = static_cast<int>(exit.code);
  }

  if (fatal) {
    // Data file not found, refused, unusable request, data file modified. Declined overwrites,
    // temporary files that cannot be made and failed writes are no outcome of any input here.
    require(code == 3 || code == 5 || code == 10 || code == 15,
            "answer_request ended with an unexpected exit code");
  } else {
    require(code == 0, "answer_request returned other than 0");
  }
  // The job reads its request and its data file and changes neither.
  require(fuzz::read_file(REQUEST) == request, "answer_request changed the request file");
  require(fuzz::read_file(data_path) == data_bytes, "answer_request changed the data file");
  require(platform::file_dos_stamp(data_path) == DATA_STAMP,
          "answer_request changed the data file's date");
  if (in_directory) {
    require(fuzz::list_directory(DATA_SUBDIRECTORY) == std::vector<std::string>{DATA_NAME},
            "answer_request wrote into the data file's directory");
  }
  // A refused request leaves nothing behind; an answered one leaves only correction parts.
  for (const std::string& name : fuzz::list_directory(".")) {
    if (name == REQUEST || name == (in_directory ? DATA_SUBDIRECTORY : DATA_NAME)) continue;
    require(!fatal, "a refused request left a file behind");
    require(is_correction_part(name, buffer_size),
            "answer_request left a file that is no correction part");
  }
  return 0;
}
