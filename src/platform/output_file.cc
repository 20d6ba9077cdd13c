// Buffered output files that report every failure and never leave an incomplete file behind.
// Part files, the request file, the merge file and the restored data file are written here.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/cleanup_table.h"
#include "platform/fd_io.h"
#include "platform/files.h"

namespace korvex::platform {

struct OutputFile::State {
  std::string path;
  std::string display_name;  // empty: messages use the path
  int fd = -1;
  FileMode mode = FileMode::BYTES;
  bool deletable = false;  // a regular file: devices and pipes are never unlinked
  int slot = -1;           // in the interrupt cleanup table, or -1
  bool failed = false;     // sticky
  bool closed_ok = false;  // close() succeeded: the file is complete and stays
  bool discarded = false;
  std::unique_ptr<std::uint8_t[]> buffer;  // not cleared: only what is written is read
  std::size_t capacity = 0;
  std::size_t used = 0;

  ~State() {
    if (!closed_ok && !discarded) discard();
  }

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
    // Under the guard, the handler sees the file either still open and registered, or closed and
    // (when complete) forgotten.
    const InterruptGuard guard;
    if (::close(fd) != 0) failed = true;  // a delayed write error (NFS, quota) shows here
    fd = -1;
    if (!failed) {
      unregister_output_path(slot);
      slot = -1;
      closed_ok = true;
    }
    return closed_ok;
  }

  void discard() {
    const InterruptGuard guard;
    if (fd >= 0) ::close(fd);
    fd = -1;
    used = 0;
    if (deletable) unlink(path.c_str());
    unregister_output_path(slot);
    slot = -1;
    failed = true;
    closed_ok = false;
    discarded = true;
  }
};

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

std::optional<OutputFile> OutputFile::create(const std::string& path, FileMode mode,
                                             std::size_t buffer_size) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->mode = mode;
  state->capacity = std::max<std::size_t>(buffer_size, 1);
  state->buffer = std::make_unique_for_overwrite<std::uint8_t[]>(state->capacity);
  // Creating and registering happen under the guard, so an interrupt cannot leave a created file
  // that the handler does not know of. Opening a FIFO waits for its reader; an interrupt then
  // breaks the wait off.
  const InterruptGuard guard;
  do {
    state->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (state->fd < 0 && errno == EINTR && !interrupt_pending());
  if (state->fd < 0) {
    const int reason = errno;
    state->discarded = true;  // nothing was created, so nothing is deleted
    state.reset();
    errno = reason;  // for the caller's report
    return std::nullopt;
  }
  struct stat info;
  state->deletable = fstat(state->fd, &info) == 0 && S_ISREG(info.st_mode);
  if (state->deletable) state->slot = register_output_path(path.c_str());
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

const std::string& OutputFile::display_name() const {
  return state_ && !state_->display_name.empty() ? state_->display_name : path();
}

void OutputFile::set_display_name(std::string name) {
  if (state_) state_->display_name = std::move(name);
}

}  // namespace korvex::platform
