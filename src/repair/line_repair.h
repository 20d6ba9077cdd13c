// The repair of one raw line by its length: a character lost, gained or altered, text before the
// line, all in one place for every reader of lines (parts, headers, request files).
#pragma once

#include <cstdint>

#include "codec/line_codec.h"
#include "codec/line_format.h"
#include "repair/bit_error.h"

namespace korvex::repair {

// What a raw line was made into.
enum class LineState : std::uint8_t {
  CHECKED,    // LINE_LENGTH characters that match their check, as read or repaired
  UNCHECKED,  // the 76 content characters without check characters: nothing tells it sound
  FAILED,     // LINE_LENGTH characters that no repair made match their check
  UNUSABLE,   // no repair explains its length ("Line Corruptions" counted)
};

// A line found at the end of a longer one: the text before it is dropped. `line` holds
// `length` characters, the last one its "\n"; true when its last LINE_LENGTH characters match
// their check, which are then moved to the start, the line LINE_LENGTH long.
bool take_line_at_end(std::uint8_t* line, int length);
// The same with the text after the line, before its "\n": its first LINE_LENGTH - 1 characters
// match their check; the "\n" then follows them.
bool take_line_at_start(std::uint8_t* line, int length);

// A text line whose lead group was lost or garbled (a modem prints noise while it locks onto the
// carrier, and the first characters of a message are its header's): `line` (`length`
// characters, the last one its "\n", in a buffer of at least length + 1 and LINE_BUFFER_SIZE
// bytes) ends in the 72 text characters, the check characters and the line end. They are given
// the lead group of `sequence`, which the reader knows (a header's, a request line's place);
// true when the line then matches its check, and is LINE_LENGTH long from column 0.
bool rebuild_text_lead(std::uint8_t* line, int length, std::uint16_t sequence);

// Repairs the raw line in `line` (`length` characters, its "\n" included, in a buffer of at
// least length + 1 and LINE_BUFFER_SIZE bytes), by its length:
//   80  a bit error corrected (content or check character); FAILED when none explains it
//   79  the lost character put back (content or check character; in TEXT mode also a blank)
//   81  the doubled or added character removed
//   77  taken as it stands: UNCHECKED
//   82 or more: a line at its end or at its start, the text before or after it removed (counted
//       once, "Random Bytes Remvd")
// Every repair counts under its counter in `context`; a length that nothing explains counts a
// "Line Corruption". A line that came out CHECKED is LINE_LENGTH long.
LineState repair_line(std::uint8_t* line, int length, RepairContext& context,
                      codec::LineMode mode = codec::LineMode::DATA);

// repair_line without counting a length that nothing explains: for a search among lines that
// need not be lines of a part at all (a header behind the header of a mail).
LineState try_repair_line(std::uint8_t* line, int length, RepairContext& context,
                          codec::LineMode mode = codec::LineMode::DATA);

}  // namespace korvex::repair
