// What every run sets up before it opens a file: the three standard descriptors open, and the
// signals that would kill a run in the middle of a write turned into failed writes.
#pragma once

namespace korvex::platform {

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the run creates can take its number and receive the screen's output. Ignores SIGPIPE and
// SIGXFSZ: a write to a closed pipe or past the file size limit then fails with EPIPE or EFBIG
// and takes the path of every failed write. On Windows a stream without a handle gets NUL, and
// all three carry bytes as given (binary mode), as on POSIX. False when a descriptor could not be
// opened.
bool prepare_process();

}  // namespace korvex::platform
