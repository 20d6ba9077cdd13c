// Buffered reading of the data file as bytes, with positioning.
// The encoder reads the data file in blocks; the correction job seeks to the lines asked for.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/files.h"

namespace korvex::platform {

struct ByteReader::State {
  std::string path;
  int fd = -1;
  bool finished = false;  // end of file or a read error seen; cleared by seek
  std::vector<std::uint8_t> buffer;
  std::size_t pos = 0;
  std::size_t end = 0;

  ~State() {
    if (fd >= 0) close_descriptor(fd);
  }

  // One read into `target`; marks the end of the file or an error.
  std::size_t read_block(std::uint8_t* target, std::size_t count) {
    const long n = read_some(fd, target, count);
    if (n <= 0) {
      finished = true;
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
};

ByteReader::ByteReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
ByteReader::ByteReader(ByteReader&&) noexcept = default;
ByteReader& ByteReader::operator=(ByteReader&&) noexcept = default;
ByteReader::~ByteReader() = default;

std::optional<ByteReader> ByteReader::open(const std::string& path, std::size_t buffer_size) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->fd = open_for_reading(path);
  if (state->fd < 0) return std::nullopt;
  state->buffer.resize(std::max<std::size_t>(buffer_size, 1));
  return ByteReader(std::move(state));
}

std::size_t ByteReader::read(std::uint8_t* buffer, std::size_t count) {
  if (!state_) return 0;
  State& s = *state_;
  std::size_t done = 0;
  while (done < count) {
    if (s.pos < s.end) {
      const std::size_t take = std::min(count - done, s.end - s.pos);
      std::memcpy(buffer + done, s.buffer.data() + s.pos, take);
      s.pos += take;
      done += take;
      continue;
    }
    if (s.finished) break;
    if (count - done >= s.buffer.size()) {
      // A request as large as the buffer goes straight into the caller's memory.
      done += s.read_block(buffer + done, count - done);
    } else {
      s.pos = 0;
      s.end = s.read_block(s.buffer.data(), s.buffer.size());
    }
  }
  return done;
}

bool ByteReader::seek(std::int64_t offset) {
  if (!state_ || offset < 0) return false;
  State& s = *state_;
  if (!seek_to(s.fd, offset)) return false;
  s.pos = s.end = 0;
  s.finished = false;
  return true;
}

const std::string& ByteReader::path() const { return state_ ? state_->path : no_path(); }

}  // namespace korvex::platform
