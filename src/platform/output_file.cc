// Buffered output files written without a name, or under an exclusive hidden one, and named when
// complete, so that no link is followed, no older file is lost and no incomplete file stays.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/cleanup_table.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/system_calls.h"

namespace korvex::platform {

namespace {

constexpr std::string_view TEMPORARY_SUFFIX = ".part";
constexpr int CREATE_TRIES = 100;  // hidden names tried before giving up
constexpr std::size_t MAX_HOST_CHARS = 16;

// Where the name of `path` begins: after its last separator, or at 0.
std::size_t name_start(const std::string& path) {
  std::size_t at = path.size();
  while (at > 0 && !system::is_path_separator(path[at - 1])) --at;
  return at;
}

// The directory part of `path`, with its "/", or "" for the current directory.
std::string directory_of(const std::string& path) { return path.substr(0, name_start(path)); }

std::string name_of(const std::string& path) { return path.substr(name_start(path)); }

// This machine's name in letters, digits and "_" only, so that it cannot be mistaken for the
// separators of a hidden name. Runs on different machines can share a directory; only a run on
// this one can be known to be gone.
std::string read_host_tag() {
  const std::string name = system::host_name();
  std::string tag;
  for (auto c = name.begin(); c != name.end() && *c != '\0' && tag.size() < MAX_HOST_CHARS; ++c) {
    const bool plain =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    tag += plain ? *c : '_';
  }
  return tag.empty() ? "_" : tag;
}

// The machine's name does not change while the program runs: it is asked for once.
const std::string& host_tag() {
  static const std::string tag = read_host_tag();
  return tag;
}

// ".NAME.<pid>-<host>-<random>.part" beside `path`: hidden, unpredictable, and telling which run
// wrote it.
std::string hidden_name_for(const std::string& path) {
  char tag[64];
  std::snprintf(tag, sizeof tag, ".%ld-%s-%08x", system::process_id(), host_tag().c_str(),
                static_cast<unsigned>(system::random_word()));
  return directory_of(path) + "." + name_of(path) + tag + std::string(TEMPORARY_SUFFIX);
}

// The final name and the process id in a hidden name of a run on this machine; none for any
// other name.
struct Leftover {
  std::string final_name;
  long pid = 0;
};
std::optional<Leftover> parse_hidden_name(std::string_view name, std::string_view host) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(TEMPORARY_SUFFIX)) {
    return std::nullopt;
  }
  name = name.substr(1, name.size() - 1 - TEMPORARY_SUFFIX.size());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view tag = name.substr(dot + 1);  // "<pid>-<host>-<random>"
  const std::size_t first = tag.find('-');
  const std::size_t last = tag.rfind('-');
  if (first == std::string_view::npos || first == last ||
      tag.substr(first + 1, last - first - 1) != host) {
    return std::nullopt;
  }
  long pid = 0;
  for (char c : tag.substr(0, first)) {
    if (c < '0' || c > '9' || pid > 100'000'000) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (first == 0 || pid <= 0 || tag.size() - last - 1 != 8) return std::nullopt;
  return Leftover{std::string(name.substr(0, dot)), pid};
}

}  // namespace

struct OutputFile::State {
  std::string path;          // the name the file gets
  std::string temporary;     // the hidden name it is written under, if any
  bool anonymous = false;    // written as a file without a name, linked to `path` when complete
  bool hidden_only = false;  // keeps its hidden name: never takes `path`
  int fd = -1;
  FileMode mode = FileMode::BYTES;
  bool deletable = false;  // ours to unlink: devices and pipes never are
  int slot = -1;           // in the interrupt cleanup table, or -1
  bool failed = false;     // sticky
  bool closed_ok = false;  // close() succeeded: the file is complete and stays
  bool discarded = false;
  std::optional<std::uint32_t> replaced_mode;  // the permission bits of the file it replaces
  std::optional<std::time_t> mtime;            // set on the descriptor before closing
  std::unique_ptr<std::uint8_t[]> buffer;      // not cleared: only what is written is read
  std::size_t capacity = 0;
  std::size_t used = 0;

  ~State() {
    if (!closed_ok && !discarded) discard();
  }

  static std::unique_ptr<State> make(const std::string& path, FileMode mode,
                                     std::size_t buffer_size) {
    auto state = std::make_unique<State>();
    state->path = path;
    state->mode = mode;
    state->capacity = std::max<std::size_t>(buffer_size, 1);
    state->buffer = std::make_unique_for_overwrite<std::uint8_t[]>(state->capacity);
    return state;
  }

  // Nothing was created, so nothing is deleted; errno is kept for the caller's report.
  static std::nullopt_t nothing_created(std::unique_ptr<State>& state) {
    const int reason = errno;
    state->discarded = true;
    state.reset();
    errno = reason;
    return std::nullopt;
  }

  const std::string& written_path() const { return temporary.empty() ? path : temporary; }

  bool flush() {
    if (used > 0 && !failed && !write_all(fd, buffer.get(), used)) failed = true;
    used = 0;
    return !failed;
  }

  // Appends bytes as they are; blocks as large as the buffer bypass it.
  void put(const std::uint8_t* data, std::size_t count) {
    if (used + count <= capacity) {
      std::memcpy(buffer.get() + used, data, count);
      used += count;
      return;
    }
    if (!flush()) return;
    if (count >= capacity) {
      if (!write_all(fd, data, count)) failed = true;
      return;
    }
    std::memcpy(buffer.get(), data, count);
    used = count;
  }

  void put_text(const std::uint8_t* data, std::size_t count) {
    static constexpr std::uint8_t CR_LF[2] = {'\r', '\n'};
    while (count > 0) {
      const auto* newline = static_cast<const std::uint8_t*>(std::memchr(data, '\n', count));
      const std::size_t take =
          newline != nullptr ? static_cast<std::size_t>(newline - data) : count;
      put(data, take);
      if (newline == nullptr) return;
      put(CR_LF, sizeof CR_LF);
      data += take + 1;
      count -= take + 1;
    }
  }

  bool close_file() {
    flush();
    // A replaced file's bits, whatever the umask takes away; failing, the file stays private.
    system::finish_file(fd, replaced_mode, mtime);
    // Under the guard, the handler sees the file either still registered, or named and
    // forgotten.
    const InterruptGuard guard;
    if (anonymous && !failed && !give_name()) failed = true;
    if (!close_descriptor(fd)) failed = true;  // a delayed write error (NFS, quota) shows here
    fd = -1;
    if (!failed && !hidden_only && !temporary.empty() && !system::replace_file(temporary, path)) {
      failed = true;
    }
    if (!failed) {
      unregister_output_path(slot);
      slot = -1;
      closed_ok = true;
    }
    return closed_ok;
  }

  // Creates the file under a new hidden name beside `path`, held and registered for the
  // interrupt handler; false (errno set) when none could be made.
  bool create_under_hidden_name(std::uint32_t mode) {
    for (int attempt = 0; attempt < CREATE_TRIES && fd < 0; ++attempt) {
      temporary = hidden_name_for(path);
      fd = system::create_exclusive(temporary, mode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      temporary.clear();
      return false;
    }
    system::hold_output(fd);
    deletable = true;
    slot = register_output_path(temporary.c_str());
    return true;
  }

  // Links the complete file without a name to `path`. When something took the name meanwhile,
  // the file gets a hidden name instead, which close_file then renames over it.
  bool give_name() {
    if (system::name_unnamed(fd, path)) return true;
    if (errno != EEXIST) return false;
    for (int attempt = 0; attempt < CREATE_TRIES; ++attempt) {
      temporary = hidden_name_for(path);
      if (system::name_unnamed(fd, temporary)) {
        slot = register_output_path(temporary.c_str());
        deletable = true;
        return true;
      }
      if (errno != EEXIST) break;
    }
    temporary.clear();
    return false;
  }

  void discard() {
    const InterruptGuard guard;
    if (fd >= 0) close_descriptor(fd);
    fd = -1;
    used = 0;
    if (deletable && !closed_ok) system::delete_file(written_path());
    unregister_output_path(slot);
    slot = -1;
    failed = !closed_ok;
    discarded = true;
  }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

std::optional<OutputFile> OutputFile::create(const std::string& path, FileMode mode,
                                             std::size_t buffer_size) {
  auto state = State::make(path, mode, buffer_size);
  // Creating and registering happen under the guard, so an interrupt cannot leave a created file
  // that the handler does not know of.
  const InterruptGuard guard;
  std::optional<system::EntryInfo> standing = system::entry_info(path, false);
  system::EntryKind kind = standing ? standing->kind : system::EntryKind::NONE;
  if (kind == system::EntryKind::SPECIAL) {
    // A device or a pipe with a reader is written directly; a FIFO that no program reads is not
    // waited for (ENXIO). What took the name since the look is replaced as a file's name is.
    bool swapped = false;
    state->fd = system::open_special_for_writing(path, swapped);
    if (state->fd >= 0) return OutputFile(std::move(state));
    if (!swapped) return State::nothing_created(state);
    standing = system::entry_info(path, false);
    kind = standing ? standing->kind : system::EntryKind::NONE;
    if (kind == system::EntryKind::SPECIAL) {
      errno = EEXIST;
      return State::nothing_created(state);
    }
  }
  if (kind == system::EntryKind::DIRECTORY) {
    errno = EISDIR;
    return State::nothing_created(state);
  }
  // A new name is best written as a file without a name, which needs no renaming and can leave
  // nothing behind, even when the run is killed; it takes what the umask allows of read and
  // write for everyone.
  if (kind == system::EntryKind::NONE) {
    state->fd = system::create_unnamed(directory_of(path));
    if (state->fd >= 0) {
      system::hold_output(state->fd);
      state->anonymous = true;
      return OutputFile(std::move(state));
    }
  }
  // Otherwise (a link or a file at the name, or a file system without such files) under a hidden
  // name. One that replaces a regular file is created with its bits, which are set again at
  // closing: until then a private file's successor is private too.
  std::uint32_t create_mode = 0666;
  if (kind == system::EntryKind::REGULAR) {
    state->replaced_mode = standing->permissions & 0777;
    create_mode = *state->replaced_mode;
  }
  if (!state->create_under_hidden_name(create_mode)) return State::nothing_created(state);
  return OutputFile(std::move(state));
}

std::optional<OutputFile> OutputFile::create_hidden(const std::string& path, FileMode mode,
                                                    std::size_t buffer_size) {
  auto state = State::make(path, mode, buffer_size);
  const InterruptGuard guard;
  if (!state->create_under_hidden_name(0666)) return State::nothing_created(state);
  state->hidden_only = true;
  return OutputFile(std::move(state));
}

std::optional<OutputFile> OutputFile::create_new(const std::string& path, FileMode mode,
                                                 std::size_t buffer_size) {
  auto state = State::make(path, mode, buffer_size);
  const InterruptGuard guard;
  state->fd = system::create_exclusive(path, 0666);
  if (state->fd < 0) return State::nothing_created(state);
  state->deletable = true;
  state->slot = register_output_path(path.c_str());
  return OutputFile(std::move(state));
}

bool OutputFile::write_line(const void* data, std::size_t count) {
  if (!state_ || state_->mode != FileMode::TEXT || count == 0) return write(data, count);
  State& s = *state_;
  if (s.fd < 0 || s.failed || s.used + count + 1 > s.capacity) return write(data, count);
  std::memcpy(s.buffer.get() + s.used, data, count - 1);
  s.used += count - 1;
  s.buffer[s.used++] = '\r';
  s.buffer[s.used++] = '\n';
  return true;
}

bool OutputFile::write(const void* data, std::size_t count) {
  if (!state_) return false;
  State& s = *state_;
  if (s.fd < 0) s.failed = true;  // written after close or discard
  if (s.failed) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (s.mode == FileMode::TEXT) {
    s.put_text(bytes, count);
  } else {
    s.put(bytes, count);
  }
  return !s.failed;
}

void OutputFile::set_modification_time(std::time_t time) {
  if (state_) state_->mtime = time;
}

std::optional<std::time_t> OutputFile::modification_time() const {
  if (!state_ || state_->fd < 0) return std::nullopt;
  return system::descriptor_time(state_->fd);
}

bool OutputFile::close() {
  if (!state_) return false;
  if (state_->fd < 0) return state_->closed_ok;
  return state_->close_file();
}

void OutputFile::discard() {
  if (state_ && !state_->discarded) state_->discard();
}

bool OutputFile::ok() const { return state_ && !state_->failed; }

const std::string& OutputFile::path() const { return state_ ? state_->path : no_path(); }

void remove_leftovers(DirectoryIndex& names, const std::string& prefix) {
  const std::string& host = host_tag();
  for (const std::string& name : names.names_beginning("." + prefix)) {
    const std::optional<Leftover> leftover = parse_hidden_name(name, host);
    if (!leftover || !begins_ignoring_case(leftover->final_name, prefix)) continue;
    if (leftover->pid == system::process_id() || system::process_alive(leftover->pid)) continue;
    const std::string path = path_in(names.directory(), name);
    // The name tells the run, but a run of another PID namespace has a pid of its own there: the
    // file goes only when no run holds it.
    system::delete_if_abandoned(path);
  }
}

void remove_leftovers(const std::string& directory, const std::string& prefix) {
  DirectoryIndex names(directory, {"." + prefix});
  remove_leftovers(names, prefix);
}

}  // namespace korvex::platform
