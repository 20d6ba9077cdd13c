// Reads and writes on file descriptors that survive interrupted calls and partial transfers.
// Platform-internal: the readers and the output file are built on these.
#pragma once

#include <cstddef>
#include <string>

namespace korvex::platform {

// Opens `path` read-only; -1 when it cannot be opened or is not a regular file (errno EISDIR for
// a directory, EINVAL for a device, FIFO or socket).
int open_for_reading(const std::string& path);

// One read(2) of up to `count` bytes, repeated when a signal interrupts it. Returns the number of
// bytes read, 0 at the end of the file, -1 on an error.
long read_some(int fd, void* buffer, std::size_t count);

// Writes all `count` bytes, continuing after partial writes and interrupted calls. False when
// write(2) fails or makes no progress.
bool write_all(int fd, const void* data, std::size_t count);

// The path of a moved-from reader or file: empty.
const std::string& no_path();

}  // namespace korvex::platform
