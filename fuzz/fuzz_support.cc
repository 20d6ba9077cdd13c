// The property checks, scratch directories, quiet consoles, input splitting and line sealing of
// the fuzz targets. Linked into every fuzz target and every replay program.
#include "fuzz_support.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <system_error>

#include "codec/line_check.h"
#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "decoder/decode_events.h"
#include "decoder/table_file_reader.h"
#include "driver/command_line.h"
#include "platform/paths.h"
#include "repair/table_file.h"

namespace korvex::fuzz {

namespace fs = std::filesystem;

namespace {

// Gives the fuzz targets one scratch tree per process and checks on how it is used. The first call
// to sandbox() builds the tree and its table file; each SandboxRun then creates run/ for one
// input, and its destructor compares directory listings with the names below. Failed set-up and
// failed properties alike end in fault(), which aborts instead of throwing. The remaining
// functions read and write whole files, cut one input into several named ones and reseal lines so
// that mutated ones get matching check characters.
constexpr const char* RUN = "run";
constexpr const char* BOX = "box";
constexpr const char* TABLE = "table";
constexpr const char* ERRORS = "errors";

// Where output is written to be dropped.
#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

[[noreturn]] void fail(const char* what, const std::string& path) {
  fault(("fuzz sandbox: " + std::string(what) + ": " + path).c_str());
}

// Both lists are sorted, so a missing entry fails the comparison just as an extra one does.
bool holds_exactly(const std::string& directory, std::vector<std::string> expected) {
  std::sort(expected.begin(), expected.end());
  return list_directory(directory) == expected;
}

void report_tree(const std::string& directory) {
  for (const std::string& name : list_directory(directory)) {
    std::fprintf(stderr, "  %s/%s\n", directory.c_str(), name.c_str());
  }
}

// Plain ASCII ranges keep the locale out of it, and a byte above 0x7F is rejected whether char is
// signed or not.
bool is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void fault(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  // abort() runs no destructors, so the scratch tree of a failed process stays on disk.
  std::abort();
}

void require(bool holds, const char* what) {
  if (!holds) fault(what);
}

std::size_t stream_buffer(bool smallest) {
  return driver::stream_buffer_size(smallest ? 0 : std::numeric_limits<std::uint32_t>::max());
}

Sandbox::Sandbox() {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) fail("no temporary directory", "");
  // A name drawn at random until one is free: creating a directory fails where anything stands.
  static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (int attempt = 0; attempt < 100 && base_.empty(); ++attempt) {
    std::string name = "korvex_fuzz_";
    // The -1 leaves out the terminating null of LETTERS, so the index runs from 0 to 35.
    for (int k = 0; k < 8; ++k) name += LETTERS[rng() % (sizeof LETTERS - 1)];
    if (fs::create_directory(temporary / name, error)) base_ = (temporary / name).generic_string();
    // A directory that already has this name gives false without an error, and the loop draws
    // again; a real error would only repeat, so it ends the loop.
    if (error) break;
  }
  if (base_.empty()) fail("cannot create a directory in", temporary.generic_string());
  box_ = base_ + "/" + BOX;
  // Only the path is set here; each SandboxRun creates the directory and removes it.
  run_ = box_ + "/" + RUN;
  table_directory_ = base_ + "/" + TABLE;
  if (!fs::create_directory(box_, error) || !fs::create_directory(table_directory_, error)) {
    fail("cannot create", box_);
  }
  errors_path_ = base_ + "/" + ERRORS;
  // Created even if no console ever captures, because ~SandboxRun expects this name in the base
  // directory after every input.
  std::FILE* errors = std::fopen(errors_path_.c_str(), "wb");
  if (errors == nullptr || std::fclose(errors) != 0) fail("cannot create", errors_path_);
  // The table file by its rule, built at run time (the rule's work needs about 0.6 MB of stack,
  // which the main thread has).
  const auto table = std::make_unique<std::array<std::uint8_t, repair::TABLE_FILE_SIZE>>(
      repair::make_table_file());
  std::FILE* out = std::fopen((table_directory_ + "/" + repair::TABLE_FILE_NAME).c_str(), "wb");
  // Closing is part of the check, since buffered bytes may fail to reach the disk only then.
  if (out == nullptr || std::fwrite(table->data(), 1, table->size(), out) != table->size() ||
      std::fclose(out) != 0) {
    fail("cannot write the table file in", table_directory_);
  }
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  fs::remove_all(base_, ignored);
}

Sandbox& sandbox() {
  static Sandbox the_sandbox;
  return the_sandbox;
}

repair::TableFileSource& table_file() {
  // The run's own reader, over an empty listing, so that the file is found in the sandbox's
  // table directory.
  static platform::DirectoryIndex no_names(sandbox().table_directory() + "/none", {});
  static decoder::DecodeEvents ignored;
  static decoder::TableFileReader reader(no_names, sandbox().table_directory(), ignored);
  return reader;
}

repair::BitTable& loaded_table() {
  static repair::BitTable table = [] {
    repair::BitTable loading;
    if (!repair::load_table_file(loading, table_file())) {
      fail("the table file does not load from", sandbox().table_directory());
    }
    return loading;
  }();
  return table;
}

SandboxRun::SandboxRun() : sandbox_(sandbox()) {
  std::error_code error;
  start_directory_ = fs::current_path(error).string();
  if (error) fail("no current directory", "");
  // False also means that run/ already exists, so a second SandboxRun alive at the same time
  // aborts instead of mixing the files of two inputs.
  if (!fs::create_directory(sandbox_.run_, error)) fail("cannot create", sandbox_.run_);
  fs::current_path(sandbox_.run_, error);
  if (error) fail("cannot enter", sandbox_.run_);
}

SandboxRun::~SandboxRun() {
  std::error_code error;
  // Leaving run/ comes first because some systems refuse to remove a current directory.
  fs::current_path(start_directory_, error);
  if (error) fail("cannot return to", start_directory_);
  // The listings are taken while run/ still exists, since box/ must hold exactly that entry; a job
  // that deleted run/ or the table file fails here too.
  const bool box_clean = holds_exactly(sandbox_.box_, {RUN});
  const bool base_clean = holds_exactly(sandbox_.base_, {BOX, ERRORS, TABLE});
  const bool table_clean = holds_exactly(sandbox_.table_directory_, {repair::TABLE_FILE_NAME});
  if (!box_clean || !base_clean || !table_clean) {
    std::fprintf(stderr, "fuzz sandbox: a file was created outside the current directory:\n");
    report_tree(sandbox_.base_);
    report_tree(sandbox_.box_);
    report_tree(sandbox_.table_directory_);
    std::abort();
  }
  fs::remove_all(sandbox_.run_, error);
  if (error) fail("cannot remove", sandbox_.run_);
}

QuietConsole::QuietConsole(bool terminal, bool capture)
    : errors_path_(capture ? sandbox().errors_path() : std::string()) {
  out_ = std::fopen(NULL_DEVICE, "w");
  // Opening for writing empties the errors file, so each capturing console starts from length 0;
  // two alive at once would share the one file.
  err_ = std::fopen(capture ? errors_path_.c_str() : NULL_DEVICE, "wb");
  in_ = std::fopen(NULL_DEVICE, "r");
  if (out_ == nullptr || err_ == nullptr || in_ == nullptr) fail("cannot open", NULL_DEVICE);
  platform::ConsoleOptions options;
  options.terminal = terminal;
  // Built last because it takes the three streams, which are null until the lines above open them.
  console_.emplace(out_, err_, in_, options);
}

QuietConsole::~QuietConsole() {
  std::fclose(out_);
  std::fclose(err_);
  std::fclose(in_);
}

std::string QuietConsole::errors() {
  if (errors_path_.empty()) return std::string();
  // The file is read back through a second stream, which would miss bytes still in this one's
  // buffer.
  std::fflush(err_);
  return read_file(errors_path_).value_or(std::string());
}

// A relative name lands in run/ only while a SandboxRun is alive. Binary mode and the explicit
// length keep null bytes and line ends as given.
void write_file(const std::string& name, std::string_view bytes) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    fail("cannot write", name);
  }
}

std::optional<std::string> read_file(const std::string& name) {
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and a partly
  // read file counts as unreadable.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

std::vector<std::string> list_directory(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // An error while opening or advancing ends the loop, so this one check covers both.
  if (error) fail("cannot list", directory);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<InputFile> split_input(std::string_view input, const std::string& first_name,
                                   const std::string& prefix, std::size_t max_files) {
  constexpr std::string_view MARK = "@@";
  constexpr std::size_t MARKER_SIZE = 6;  // "@@", three name characters, "\n"
  std::vector<InputFile> files;
  // The name is looked up before the limit is tested: a repeated name replaces its bytes in place
  // even when the list is full, while a new name is then dropped and the scan goes on.
  auto keep = [&](std::string name, std::string_view bytes) {
    for (InputFile& file : files) {
      if (file.name == name) {
        file.bytes.assign(bytes);
        return;
      }
    }
    if (files.size() < max_files) files.push_back({std::move(name), std::string(bytes)});
  };
  std::string name = first_name;
  std::size_t start = 0;
  std::size_t search = 0;
  for (;;) {
    const std::size_t at = input.find(MARK, search);
    if (at == std::string_view::npos || input.size() - at < MARKER_SIZE) break;
    const std::string_view marker = input.substr(at, MARKER_SIZE);
    if (!is_name_char(marker[2]) || !is_name_char(marker[3]) || !is_name_char(marker[4]) ||
        marker[5] != '\n') {
      // Advancing by one byte finds overlapping marks: in "@@@abc\n" the try at 0 fails on the
      // third "@", the one at 1 succeeds, and the first "@" stays with the file before it.
      search = at + 1;
      continue;
    }
    // These bytes belong to the name set by the previous marker. With first name F and prefix P,
    // "x@@a01\ny" gives F holding "x" and Pa01 holding "y".
    keep(name, input.substr(start, at - start));
    name = prefix + std::string(marker.substr(2, 3));
    start = search = at + MARKER_SIZE;
  }
  // Runs without any marker too, so even an empty input yields one empty file if max_files is at
  // least 1.
  keep(name, input.substr(start));
  return files;
}

void seal_text_line(std::uint8_t* line, std::uint16_t sequence) {
  // The lead group goes in first, so that the check characters are computed from the finished
  // line.
  codec::encode_line(codec::LineMode::TEXT, line, sequence);
  codec::append_check_chars(line);
}

void seal_data_line(std::uint8_t* line) {
  // Decoding works in place and must come before encoding, which turns the payload back into its
  // written form.
  const std::uint16_t sequence = codec::decode_line(codec::LineMode::DATA, line);
  // A mutated lead group can decode to a number beyond the data range; the remainder brings it
  // back, so 8195 becomes 3 with 13 bits.
  codec::encode_line(codec::LineMode::DATA, line,
                     static_cast<std::uint16_t>(sequence % codec::DATA_SEQUENCE_LIMIT));
  codec::append_check_chars(line);
}

}  // namespace korvex::fuzz
