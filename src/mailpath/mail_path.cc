// The texts that say what a mail path did: the steps undone, and the causes of useless lines.
#include "mailpath/mail_path.h"

namespace korvex::mailpath {

// Puts into message text what detection recorded: the steps of a MailPath, in the order of its
// fields, and the cause and advice for a PathFault.
std::string describe_undone(const MailPath& path) {
  std::string text;
  // The separator goes before each step but the first: quoted_printable with a wrap_width of 76
  // gives "quoted-printable removed; lines joined: wrapped at 76 columns".
  auto add = [&text](std::string_view step) {
    if (!text.empty()) text += "; ";
    text += step;
  };
  if (path.byte_order_mark) add("byte-order mark removed");
  if (path.doubled_line_ends) add("doubled line ends (CR CR LF) read as one");
  if (!path.quote_prefix.empty()) add("quote prefix '" + path.quote_prefix + "' removed");
  if (path.quoted_printable) add("quoted-printable removed");
  if (path.char_set) {
    add("lines were UTF-8, converted back from " + std::string(char_set_name(*path.char_set)));
  }
  if (path.wrap_width > 0) {
    add("lines joined: wrapped at " + std::to_string(path.wrap_width) + " columns");
  }
  return text;
}

// The views returned point at string literals, so they stay valid after the call.
std::string_view describe_fault(PathFault fault) {
  switch (fault) {
    case PathFault::NONE:
      return "";
    case PathFault::EIGHTH_BIT_CLEARED:
      return "the 8th bit of every character was cleared on the way: the parts need an 8-bit "
             "path; send them as an attachment or set the terminal program to 8 bit";
    case PathFault::UNKNOWN_CHAR_SET:
      return "the lines were converted to UTF-8 from a character set other than Latin-1, "
             "Windows-1252, CP437 and CP850: save the mail in its own character set, or send "
             "the parts as an attachment";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

}  // namespace korvex::mailpath
