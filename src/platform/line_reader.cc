// Line-wise reading of part, correction and request files with CR LF, LF or CR line ends.
// The source readers call read_line for every line, so it reads big blocks and scans with memchr.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/files.h"

namespace korvex::platform {

struct LineReader::State {
  std::string path;
  int fd = -1;
  bool cr_ends_line = false;  // the file holds CRs but no LF: CR alone ends a line
  bool finished = false;      // end of file or a read error seen; sticky
  std::vector<std::uint8_t> buffer;
  std::size_t pos = 0;  // next unread byte in buffer
  std::size_t end = 0;  // end of the valid bytes in buffer

  ~State() {
    if (fd >= 0) close(fd);
  }

  // Replaces the (consumed) buffer with the next block; false at the end of the file or on error.
  bool fill() {
    if (finished) return false;
    const long n = read_some(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      finished = true;
      return false;
    }
    pos = 0;
    end = static_cast<std::size_t>(n);
    return true;
  }

  // The next byte without consuming it; -1 at the end of the file.
  int peek() {
    if (pos == end && !fill()) return -1;
    return buffer[pos];
  }

  // Decides the line end once: CR alone when the file holds CRs and no LF at all. Most files
  // show an LF in the first block, which then stays in the buffer for reading; otherwise the
  // rest of the file is scanned and reading starts again from the beginning.
  bool choose_line_end() {
    if (!fill()) return true;  // empty (or unreadable): nothing to decide
    if (std::memchr(buffer.data(), '\n', end) != nullptr) return true;
    bool saw_cr = std::memchr(buffer.data(), '\r', end) != nullptr;
    bool saw_lf = false;
    while (!saw_lf && fill()) {
      saw_lf = std::memchr(buffer.data(), '\n', end) != nullptr;
      saw_cr = saw_cr || std::memchr(buffer.data(), '\r', end) != nullptr;
    }
    cr_ends_line = saw_cr && !saw_lf;
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    finished = false;
    pos = end = 0;
    return true;
  }
};

LineReader::LineReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;
LineReader::~LineReader() = default;

std::optional<LineReader> LineReader::open(const std::string& path, std::size_t buffer_size) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->fd = open_for_reading(path);
  if (state->fd < 0) return std::nullopt;
  state->buffer.resize(std::max<std::size_t>(buffer_size, 1));
  if (!state->choose_line_end()) return std::nullopt;
  return LineReader(std::move(state));
}

int LineReader::read_line(std::uint8_t* buffer, int limit) {
  if (limit <= 0 || !state_) return 0;
  State& s = *state_;
  const std::size_t room = static_cast<std::size_t>(limit - 1);
  const std::uint8_t line_end = s.cr_ends_line ? '\r' : '\n';
  std::size_t n = 0;
  bool ended = false;
  while (n < room) {
    if (s.pos == s.end && !s.fill()) break;
    const std::uint8_t* start = s.buffer.data() + s.pos;
    const std::size_t span = std::min(room - n, s.end - s.pos);
    const auto* hit = static_cast<const std::uint8_t*>(std::memchr(start, line_end, span));
    const std::size_t take = hit != nullptr ? static_cast<std::size_t>(hit - start) : span;
    std::memcpy(buffer + n, start, take);
    n += take;
    s.pos += take;
    if (hit != nullptr) {
      ++s.pos;
      // The bytes copied in this call are contiguous in the file, so a CR just before the LF is
      // the last one copied, even when the pair was split between two blocks.
      if (!s.cr_ends_line && n > 0 && buffer[n - 1] == '\r') --n;
      buffer[n++] = '\n';
      ended = true;
      break;
    }
  }
  // The room ran out just after a CR: when an LF follows, the pair ends this line and its single
  // newline fits in the CR's place.
  if (!ended && !s.cr_ends_line && n > 0 && n == room && buffer[n - 1] == '\r' &&
      s.peek() == '\n') {
    ++s.pos;
    buffer[n - 1] = '\n';
  }
  buffer[n] = 0;
  return static_cast<int>(n);
}

const std::string& LineReader::path() const { return state_ ? state_->path : no_path(); }

}  // namespace korvex::platform
