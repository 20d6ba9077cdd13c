// Buffered files: line-wise reading of text files, byte reading, and output that reports failure.
// Text files carry CR LF on disk and a single newline in the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvex::platform {

// Reads a text file line by line. CR LF and LF end a line and arrive as "\n"; a file that holds
// CRs but no LF at all is read with CR as its line end. A lone CR elsewhere stays a character.
class LineReader {
 public:
  // Opens `path` with a read buffer of `buffer_size` bytes (at least 1) and decides its line end
  // by scanning it once. None when it cannot be opened or is a directory (errno tells why).
  static std::optional<LineReader> open(const std::string& path, std::size_t buffer_size);
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  ~LineReader();

  // Reads up to `limit` - 1 characters, stopping after a newline, into `buffer` and terminates
  // them with 0 (the fgets contract); a longer line arrives in pieces. Returns the number of
  // characters read, newline included, or 0 at the end of the file or on a read error.
  int read_line(std::uint8_t* buffer, int limit);

  const std::string& path() const;

 private:
  struct State;
  explicit LineReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Reads a file as bytes, with positioning.
class ByteReader {
 public:
  // None when `path` cannot be opened or is a directory (errno tells why).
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

// A file being written. Failures are sticky: once a write fails, `ok()` stays false. A file that
// is destroyed without `close()` having succeeded is deleted, so no incomplete output is left;
// the interrupt handler (platform/interrupt.h) deletes it too. Only regular files are ever
// deleted: a device or pipe given as output is written, never unlinked.
class OutputFile {
 public:
  // Creates (or truncates) `path` with read and write permission for everyone the umask allows.
  // Writes go through a buffer of `buffer_size` bytes (at least 1), so a failure may show only at
  // a later write or at close(). None when the file cannot be created (errno tells why).
  static std::optional<OutputFile> create(const std::string& path, FileMode mode,
                                          std::size_t buffer_size);
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  ~OutputFile();

  // Appends `count` bytes; false when this or an earlier write failed.
  bool write(const void* data, std::size_t count);
  // Appends one line of `count` bytes whose only newline is its last byte, as every line of
  // the line format is; in text mode it needs no search for newlines.
  bool write_line(const void* data, std::size_t count);
  // Flushes and closes; false when any write, the flush or the close failed. The file stays on
  // disk either way, but a file whose close failed is still deleted by discard() or destruction.
  // A second call returns the first one's result.
  bool close();
  // Closes and deletes the file (also after a successful close).
  void discard();
  bool ok() const;
  const std::string& path() const;
  // The name that messages give the file: its path, unless a file written under a temporary
  // name is to be reported under the name it will get.
  const std::string& display_name() const;
  void set_display_name(std::string name);

 private:
  struct State;
  explicit OutputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace korvex::platform
