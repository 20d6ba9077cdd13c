// What a mail path did to the lines of one part file: what can be undone, and what made the lines
// useless. Detection fills the record, the undoing follows it, the messages describe it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mailpath/char_sets.h"

namespace korvex::mailpath {

// The transformations of gateways and mail clients found in one file, in the order in which
// they are undone.
struct MailPath {
  bool byte_order_mark = false;     // a UTF-8 byte-order mark stood before the first line
  bool doubled_line_ends = false;   // lines end in CR CR LF (the line reader reads one line end)
  std::string quote_prefix;         // the lines began with it ("> ", ">> ", "| "); empty if not
  bool quoted_printable = false;    // the lines were quoted-printable
  std::optional<CharSet> char_set;  // the lines were UTF-8, converted from this set
  int wrap_width = 0;               // lines were split after this many characters; 0 when none was
  // The lines were split after their conversion to UTF-8, so that wrap_width counts bytes of
  // UTF-8 and a cut may fall inside a character: the pieces are joined before the conversion
  // back. Set only with char_set and wrap_width.
  bool wrapped_in_utf8 = false;

  // Whether the lines must be undone into a buffer. A byte-order mark and doubled line ends need
  // nothing but the reading: the mark is passed over, the line reader reads CR CR LF as one end.
  bool rewrites_lines() const {
    return !quote_prefix.empty() || quoted_printable || char_set.has_value() || wrap_width > 0;
  }
  bool any() const { return byte_order_mark || doubled_line_ends || rewrites_lines(); }
  bool operator==(const MailPath&) const = default;
};

// Why no line of a file passes its check, when the lines themselves tell.
enum class PathFault : std::uint8_t {
  NONE,
  EIGHTH_BIT_CLEARED,  // lines of a part's length without a byte above 0x7F: a 7-bit path
  UNKNOWN_CHAR_SET,    // the lines are UTF-8, but converted from none of CHAR_SETS
};

// What the undoing did, as the message of a part says it ("quoted-printable removed; lines were
// UTF-8, converted back from Windows-1252"); empty when nothing was done.
std::string describe_undone(const MailPath& path);

// The cause and what to do about it, for the message that follows a failed header search;
// empty for NONE.
std::string_view describe_fault(PathFault fault);

}  // namespace korvex::mailpath
