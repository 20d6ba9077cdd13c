// Opening a part file through its mail path: a look at its first block, the detection when the
// block shows no line as sent, and the undone lines read from memory with the same line reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mailpath/line_undoing.h"
#include "mailpath/mail_path.h"
#include "mailpath/path_detection.h"
#include "platform/files.h"

namespace korvex::mailpath {

// The bytes of a file that detection looks at.
inline constexpr std::size_t SAMPLE_BYTES = 16 * 1024;
// A file larger than this is read as it is: its undone lines would be held in memory.
inline constexpr std::int64_t MAX_UNDONE_BYTES = std::int64_t{256} << 20;

// What opening a file found: the steps undone, and the fault when its lines tell one.
struct PathOutcome {
  MailPath path;
  PathFault fault = PathFault::NONE;
};

// The undoing of mail paths for the part files of one run; it keeps the character-set decoders
// that the system's conversions gave it.
class PathUndoer {
 public:
  // Makes `reader`, which has delivered nothing yet, deliver its file's lines as they were sent.
  // A file whose first block holds lines that match their check as read is read as it is, past
  // a byte-order mark: that costs a look at lines already in the buffer, and nothing per line.
  // Otherwise the first SAMPLE_BYTES tell its mail path (`expected`, the path of the part
  // before in the same source, is tried first); when its lines must be rewritten, the whole file
  // is undone into memory and `reader` replaced by a reader of the undone lines, under the same
  // path.
  PathOutcome open(platform::LineReader& reader, const MailPath* expected = nullptr);

 private:
  CharSetDecoders decoders_;
  std::vector<std::uint8_t> file_;  // the bytes of the file being undone; grows only
  UndoBuffers buffers_;
};

}  // namespace korvex::mailpath
