// Reads and writes on file descriptors that survive interrupted calls and partial transfers.
// Platform-internal: the readers and the output file are built on these, one implementation in
// each system folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::platform {

// Opens `path` read-only; -1 when it cannot be opened or is not a regular file (errno EISDIR for
// a directory, EINVAL for a device, FIFO or socket).
int open_for_reading(const std::string& path);

// One read of up to `count` bytes, repeated when a signal interrupts it. Returns the number of
// bytes read, 0 at the end of the file, -1 on an error.
long read_some(int fd, void* buffer, std::size_t count);

// Reads up to `count` bytes from byte `offset` on, leaving the position of `fd` where it was.
// Returns the number of bytes read (fewer only at the end of the file), -1 on an error.
long read_at(int fd, void* buffer, std::size_t count, std::int64_t offset);

// Moves `fd` to byte `offset` from the start; false when it cannot.
bool seek_to(int fd, std::int64_t offset);

// The size of the open file; -1 when it cannot be examined.
std::int64_t descriptor_size(int fd);

// Writes all `count` bytes, continuing after partial writes and interrupted calls. False when
// the write fails or makes no progress.
bool write_all(int fd, const void* data, std::size_t count);

// Closes `fd`; false when the close reports an error (a delayed write error shows here).
bool close_descriptor(int fd);

// The path of a moved-from reader or file: empty.
inline const std::string& no_path() {
  static const std::string empty;
  return empty;
}

}  // namespace korvex::platform
