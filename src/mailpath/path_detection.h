// Telling from the first lines of a part file what its mail path did: a way of undoing is taken
// when several lines match their check after it, and more than as read; never from one line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "mailpath/char_sets.h"
#include "mailpath/mail_path.h"

namespace korvex::mailpath {

// Lines that must match their check before a way of undoing is believed: a part holds at least
// its header and its trailer.
inline constexpr int MIN_RESTORED_LINES = 2;

// The character-set decoders of a run, each built from the system's conversion when first needed
// and kept.
class CharSetDecoders {
 public:
  // None when the system cannot convert the set.
  const CharSetDecoder* get(CharSet set);

 private:
  std::array<std::optional<CharSetDecoder>, CHAR_SET_COUNT> decoders_;
  std::array<bool, CHAR_SET_COUNT> tried_{};
};

struct Detection {
  MailPath path;
  PathFault fault = PathFault::NONE;
  int restored_lines = 0;  // lines of the sample that match their check after the undoing
};

// True when at least MIN_RESTORED_LINES complete lines of `block` (the first bytes of a file)
// match their check as read: the file arrived as it was sent. Nothing is copied. With
// `doubled_line_ends`, tells whether the lines looked at ended in CR CR LF: a line end converted
// twice on the way was converted so in every line.
bool arrived_as_sent(std::span<const std::uint8_t> block, bool* doubled_line_ends = nullptr);

// Looks at `sample`, the first bytes of a file (all of them when `whole_file`), and tells how its
// lines are undone: the way of undoing under which the most lines match their check, when they
// are at least MIN_RESTORED_LINES and more than match as read. `expected` (the mail path of the
// part before in the same source) is tried first and taken when it restores most lines it
// makes a line's length. When nothing restores a line, the fault says why, if the lines tell.
Detection detect_mail_path(std::span<const std::uint8_t> sample, bool whole_file,
                           CharSetDecoders& decoders, const MailPath* expected = nullptr);

}  // namespace korvex::mailpath
