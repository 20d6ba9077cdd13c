// Buffered files: line-wise reading of text files, byte reading, and output that reports failure.
// Text files carry CR LF on disk and a single newline in the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace korvex::platform {

// Reads a text file line by line. LF ends a line, with any CRs right before it (CR LF, and the
// CR CR LF of a line end converted twice on the way), and arrives as "\n"; a file that holds CRs
// but no LF at all is read with CR as its line end. A lone CR elsewhere stays a character.
class LineReader {
 public:
  // Opens `path` with a read buffer of `buffer_size` bytes (at least 1) and decides its line end
  // by scanning it once. None when it cannot be opened or is not a regular file (errno tells why:
  // EISDIR for a directory, EINVAL for a device, FIFO or socket), which could be read forever.
  static std::optional<LineReader> open(const std::string& path, std::size_t buffer_size);
  // Reads the lines of `bytes`, held in memory, as those of a file named `path` with these bytes
  // are read: the lines of a part file whose mail path has been undone.
  static LineReader from_bytes(std::string path, std::vector<std::uint8_t> bytes);
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  ~LineReader();

  // Reads up to `limit` - 1 characters, stopping after a newline, into `buffer` and terminates
  // them with 0 (the fgets contract); a longer line arrives in pieces. Returns the number of
  // characters read, newline included, or 0 at the end of the file or on a read error.
  int read_line(std::uint8_t* buffer, int limit);

  // What read_line_within did: the length of the piece it delivered, or 0 at the end of the file
  // or on a read error, and the number of pieces it passed over before.
  struct LineRead {
    int length = 0;
    std::int64_t passed = 0;
  };

  // Reads like read_line, but first passes over the pieces whose length, as read_line would
  // return it, is below `shortest` or above `longest`, and delivers the first piece within them
  // as read_line delivers it. A piece that stands whole in the read buffer is measured before it
  // is copied, so one passed over costs only the search for its end; runs of empty lines are
  // counted eight bytes at a time. Bytes of `buffer` past the terminator may have changed.
  LineRead read_line_within(std::uint8_t* buffer, int limit, int shortest, int longest);

  const std::string& path() const;

  // The bytes read from the file and not yet delivered: right after open, the first block of
  // the file (at most the buffer size), which a look at the beginning of a file can use without
  // reading anything.
  std::span<const std::uint8_t> buffered() const;
  // Passes over the first `count` of the buffered bytes (at most all of them).
  void skip_buffered(std::size_t count);
  // Reads the file's bytes from its first one on, at most `limit` of them, into `out`, whatever
  // has been delivered; the reader stays where it is. Returns the number read (fewer only at the
  // end of the file), or -1 on a read error.
  long read_from_start(std::uint8_t* out, std::size_t limit) const;
  // The size of the file as it stands (of the bytes, for a reader of bytes in memory); -1 when it
  // cannot be examined.
  std::int64_t size() const;

  // Where the next line begins, as a byte offset in the file, and the way back there: a search
  // that read ahead can leave the reader where it began. seek() is false when it cannot.
  std::int64_t tell() const;
  bool seek(std::int64_t offset);

 private:
  struct State;
  explicit LineReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Reads a file as bytes, with positioning.
class ByteReader {
 public:
  // None when `path` cannot be opened or is not a regular file (errno as for LineReader::open).
  static std::optional<ByteReader> open(const std::string& path, std::size_t buffer_size);
  ByteReader(ByteReader&&) noexcept;
  ByteReader& operator=(ByteReader&&) noexcept;
  ~ByteReader();

  // Reads up to `count` bytes; fewer only at the end of the file or on an error.
  std::size_t read(std::uint8_t* buffer, std::size_t count);
  // Moves to byte `offset` from the start and drops what was buffered; false when it cannot.
  bool seek(std::int64_t offset);
  const std::string& path() const;

 private:
  struct State;
  explicit ByteReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

enum class FileMode {
  TEXT,   // "\n" is written as CR LF
  BYTES,  // written as given
};

// A file being written. Failures are sticky: once a write fails, `ok()` stays false.
//
// A file is written without a name (or, where the file system has no such files, and where a file
// or a link stands at the name, under a hidden temporary name created exclusively and never
// through a link) in the directory of its name, and takes its name only when close() succeeds: a
// file or a link that stands at the name is then replaced, never written through, and a run that
// fails or is interrupted leaves what was there. A hidden name says which run made it (see
// remove_leftovers). A file that is destroyed without close() having succeeded is deleted, and
// the interrupt handler (platform/interrupt.h) deletes it too. A FIFO or device that stands at the
// name is written directly and never unlinked: it is opened without following a link and without
// waiting for a pipe's reader, and what the open found is looked at, so that a file put at the
// name meanwhile is replaced, never written into.
class OutputFile {
 public:
  // Starts writing `path`. The file gets the permission bits of the regular file it replaces
  // (and has them while it is written), or read and write permission for everyone the umask
  // allows. Writes go through a buffer of `buffer_size` bytes (at least 1), so a failure may show
  // only at a later write or at close(). None when it cannot be created (errno tells why; EISDIR
  // when a directory stands at the name, ENXIO when a FIFO that no program reads does).
  static std::optional<OutputFile> create(const std::string& path, FileMode mode,
                                          std::size_t buffer_size);
  // Creates `path` itself, exclusively: none when anything stands at the name (EEXIST) or it
  // cannot be created. Closing keeps it there; otherwise it is deleted like any output.
  static std::optional<OutputFile> create_new(const std::string& path, FileMode mode,
                                              std::size_t buffer_size);
  // Creates a file under a hidden name beside `path` that never takes that name: the empty file
  // whose modification time is a run's moment of creation. It goes as any output that was not
  // closed goes, and it is swept by remove_leftovers when its run was killed; closing it deletes
  // nothing but keeps it under its hidden name.
  static std::optional<OutputFile> create_hidden(const std::string& path, FileMode mode,
                                                 std::size_t buffer_size);
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  ~OutputFile();

  // Appends `count` bytes; false when this or an earlier write failed.
  bool write(const void* data, std::size_t count);
  // Appends one line of `count` bytes whose only newline is its last byte, as every line of
  // the line format is; in text mode it needs no search for newlines.
  bool write_line(const void* data, std::size_t count);
  // The modification time that the file gets when it is closed (through its descriptor).
  void set_modification_time(std::time_t time);
  // The modification time of the file as it stands; none when it cannot be examined.
  std::optional<std::time_t> modification_time() const;
  // Flushes, sets permissions and time, closes and gives the file its name; false when any
  // write, the flush, the close or the renaming failed. A file whose close failed is deleted by
  // discard() or destruction. A second call returns the first one's result.
  bool close();
  // Deletes the file unless close() has succeeded.
  void discard();
  bool ok() const;
  // The name the file gets.
  const std::string& path() const;

 private:
  struct State;
  explicit OutputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Deletes the hidden temporary files of the directory that `names` lists that runs on this
// machine left behind when they were killed, for the names that begin with `prefix` (compared
// without regard to case). A file of a run that is still going stays: its run holds it (a lock
// that ends with the process), which a run of another PID namespace with the same host name and
// a pid that means nothing here does too. The listing is the one
// `names` holds when its prefixes cover "." + `prefix`.
void remove_leftovers(DirectoryIndex& names, const std::string& prefix);
// The same in `directory` ("" for the current one), with a listing of its own.
void remove_leftovers(const std::string& directory, const std::string& prefix);

}  // namespace korvex::platform
