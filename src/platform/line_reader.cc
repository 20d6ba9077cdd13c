// Line-wise reading of part, correction and request files with CR LF, LF or CR line ends.
// Every line a source reads comes from here: big blocks, memchr, unusable lines measured in place.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/files.h"

namespace korvex::platform {

namespace {

// Eight bytes of `first` and `second` in turn, to be compared with eight bytes of a file at once.
constexpr std::uint64_t repeated(std::uint8_t first, std::uint8_t second) {
  return std::bit_cast<std::uint64_t>(
      std::array<std::uint8_t, 8>{first, second, first, second, first, second, first, second});
}
constexpr std::uint64_t LF_WORD = repeated('\n', '\n');
constexpr std::uint64_t CR_WORD = repeated('\r', '\r');
constexpr std::uint64_t CR_LF_WORD = repeated('\r', '\n');

// The first byte from `p` on (below `last`) that does not continue the copies of the first
// `unit` bytes (1 or 2) of `word` that begin at `p`: eight bytes a step, then a unit a step.
const std::uint8_t* skip_copies(const std::uint8_t* p, const std::uint8_t* last, std::uint64_t word,
                                std::size_t unit) {
  while (last - p >= 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    if (bytes != word) break;
    p += 8;
  }
  while (static_cast<std::size_t>(last - p) >= unit && std::memcmp(p, &word, unit) == 0) p += unit;
  return p;
}

// Passes over the empty lines from `p` on that end below `last` (LF or CR LF, or CR alone in a
// file read with CR line ends), adding their number to `lines`; returns the byte after them. A
// CR LF pair split between two blocks stays.
const std::uint8_t* skip_empty_lines(const std::uint8_t* p, const std::uint8_t* last,
                                     bool cr_ends_line, std::int64_t& lines) {
  if (cr_ends_line) {
    const std::uint8_t* after = skip_copies(p, last, CR_WORD, 1);
    lines += after - p;
    return after;
  }
  for (;;) {
    const std::uint8_t* after_lf = skip_copies(p, last, LF_WORD, 1);
    const std::uint8_t* after_cr_lf = skip_copies(after_lf, last, CR_LF_WORD, 2);
    if (after_cr_lf == p) return p;
    lines += (after_lf - p) + (after_cr_lf - after_lf) / 2;
    p = after_cr_lf;
  }
}

// The first `byte` among the `span` bytes from `p`, or none. The lines of a storm are short, so
// the first eight bytes are searched as one word before memchr takes over.
const std::uint8_t* find_byte(const std::uint8_t* p, std::size_t span, std::uint8_t byte) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ONES = 0x0101010101010101;
    if (span >= sizeof ONES) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      word ^= ONES * byte;
      // The lowest byte that is zero now has its top bit set; no byte below it has.
      const std::uint64_t zeros = (word - ONES) & ~word & (ONES << 7);
      if (zeros != 0) return p + std::countr_zero(zeros) / 8;
      return static_cast<const std::uint8_t*>(
          std::memchr(p + sizeof ONES, byte, span - sizeof ONES));
    }
  }
  return static_cast<const std::uint8_t*>(std::memchr(p, byte, span));
}

}  // namespace

struct LineReader::State {
  std::string path;
  int fd = -1;                // none for the lines of a buffer in memory
  bool cr_ends_line = false;  // the file holds CRs but no LF: CR alone ends a line
  bool finished = false;      // end of file or a read error seen; sticky
  std::vector<std::uint8_t> buffer;
  std::size_t pos = 0;            // next unread byte in buffer
  std::size_t end = 0;            // end of the valid bytes in buffer
  std::int64_t block_offset = 0;  // the file offset of buffer[0]

  ~State() {
    if (fd >= 0) close_descriptor(fd);
  }

  // Replaces the (consumed) buffer with the next block; false at the end of the file or on error.
  bool fill() {
    if (finished) return false;
    if (fd < 0) {
      finished = true;
      return false;
    }
    const long n = read_some(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      finished = true;
      return false;
    }
    block_offset += static_cast<std::int64_t>(end);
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
    if (!seek_to(fd, 0)) return false;
    finished = false;
    pos = end = 0;
    block_offset = 0;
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

LineReader LineReader::from_bytes(std::string path, std::vector<std::uint8_t> bytes) {
  auto state = std::make_unique<State>();
  state->path = std::move(path);
  state->end = bytes.size();
  state->buffer = std::move(bytes);
  // The one block is all there is: a read past it finds the end at once. An empty one gets a
  // byte, so that the searches below (and the reads) never see the null data of an empty vector.
  if (state->buffer.empty()) state->buffer.resize(1);
  const std::uint8_t* const data = state->buffer.data();
  state->cr_ends_line = std::memchr(data, '\n', state->end) == nullptr &&
                        std::memchr(data, '\r', state->end) != nullptr;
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
      // The bytes copied in this call are contiguous in the file, so the CRs just before the LF
      // are the last ones copied, even when the line end was split between two blocks.
      if (!s.cr_ends_line) {
        while (n > 0 && buffer[n - 1] == '\r') --n;
      }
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

LineReader::LineRead LineReader::read_line_within(std::uint8_t* buffer, int limit, int shortest,
                                                  int longest) {
  LineRead read;
  if (limit <= 1 || !state_) {
    read.length = read_line(buffer, limit);
    return read;
  }
  State& s = *state_;
  const std::size_t room = static_cast<std::size_t>(limit - 1);
  const bool lf_ends_line = !s.cr_ends_line;
  const std::uint8_t line_end = lf_ends_line ? '\n' : '\r';
  auto within = [shortest, longest](std::size_t length) {
    return static_cast<int>(length) >= shortest && static_cast<int>(length) <= longest;
  };
  const bool empty_lines_passed = !within(1);
  for (;;) {
    if (s.pos == s.end && !s.fill()) return read;
    const std::uint8_t* const first = s.buffer.data();
    const std::uint8_t* const last = first + s.end;
    const std::uint8_t* p = first + s.pos;
    while (p != last) {
      if (empty_lines_passed &&
          (*p == line_end || (lf_ends_line && *p == '\r' && last - p >= 2 && p[1] == '\n'))) {
        p = skip_empty_lines(p, last, s.cr_ends_line, read.passed);
        continue;
      }
      // The piece that read_line would deliver from p: its length as delivered, the bytes of
      // the file it takes, and whether a line end closes it.
      const auto available = static_cast<std::size_t>(last - p);
      const std::size_t span = std::min(room, available);
      const std::uint8_t* hit = find_byte(p, span, line_end);
      std::size_t length;
      std::size_t used;
      if (hit != nullptr) {
        const auto take = static_cast<std::size_t>(hit - p);
        used = take + 1;
        std::size_t kept = take;
        if (lf_ends_line) {
          while (kept > 0 && p[kept - 1] == '\r') --kept;
        }
        length = kept + 1;
      } else if (span == room && room < available) {
        // A full piece; the byte after it tells whether a CR at its end pairs with an LF.
        length = room;
        used = lf_ends_line && p[room - 1] == '\r' && p[room] == '\n' ? room + 1 : room;
      } else {
        break;  // the piece runs on into the next block
      }
      if (!within(length)) {
        ++read.passed;
        p += used;
        continue;
      }
      std::memcpy(buffer, p, length);
      if (hit != nullptr || used > length) buffer[length - 1] = '\n';
      buffer[length] = 0;
      s.pos = static_cast<std::size_t>(p - first) + used;
      read.length = static_cast<int>(length);
      return read;
    }
    s.pos = static_cast<std::size_t>(p - first);
    if (p == last) continue;
    // The next block replaces this one, so the piece is read first and judged afterwards.
    const int n = read_line(buffer, limit);
    if (n == 0 || within(static_cast<std::size_t>(n))) {
      read.length = n;
      return read;
    }
    ++read.passed;
  }
}

const std::string& LineReader::path() const { return state_ ? state_->path : no_path(); }

std::span<const std::uint8_t> LineReader::buffered() const {
  if (!state_) return {};
  return std::span<const std::uint8_t>(state_->buffer.data() + state_->pos,
                                       state_->end - state_->pos);
}

void LineReader::skip_buffered(std::size_t count) {
  if (!state_) return;
  state_->pos += std::min(count, state_->end - state_->pos);
}

long LineReader::read_from_start(std::uint8_t* out, std::size_t limit) const {
  if (!state_) return -1;
  const State& s = *state_;
  if (s.fd < 0) {
    const std::size_t count = std::min(limit, s.end);
    std::memcpy(out, s.buffer.data(), count);
    return static_cast<long>(count);
  }
  return read_at(s.fd, out, limit, 0);
}

std::int64_t LineReader::size() const {
  if (!state_) return -1;
  if (state_->fd < 0) return static_cast<std::int64_t>(state_->end);
  return descriptor_size(state_->fd);
}

std::int64_t LineReader::tell() const {
  if (!state_) return 0;
  return state_->block_offset + static_cast<std::int64_t>(state_->pos);
}

bool LineReader::seek(std::int64_t offset) {
  if (!state_ || offset < 0) return false;
  State& s = *state_;
  if (offset >= s.block_offset && offset <= s.block_offset + static_cast<std::int64_t>(s.end)) {
    s.pos = static_cast<std::size_t>(offset - s.block_offset);
    return true;
  }
  if (s.fd < 0 || !seek_to(s.fd, offset)) return false;
  s.finished = false;
  s.pos = s.end = 0;
  s.block_offset = offset;
  return true;
}

}  // namespace korvex::platform
