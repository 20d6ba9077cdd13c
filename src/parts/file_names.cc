// The 8.3 naming of the files that the jobs read and write, and their naming scheme.
// One mapping serves every job, so the encoder and the decoder agree on the names of the parts.
#include "parts/file_names.h"

#include <string_view>

#include "codec/char_classes.h"
#include "platform/paths.h"

namespace korvex::parts {

namespace {

constexpr std::string_view DOS_PUNCTUATION = "_-$~!#%&{}()@'";
constexpr std::size_t MAX_PLAIN_NAME = MAX_BASE_CHARS + 1 + MAX_EXTENSION_CHARS;  // "NAME.EXT"
constexpr std::string_view DOS_FORBIDDEN = "*?\"<>|+=;,[]:";
// Names that DOS and Windows take for devices, whatever the extension: those of DOS, and the
// consoles and clock of the Win32 namespace. None is longer than 7 characters.
constexpr std::string_view DEVICE_NAMES[] = {"CON",    "NUL",     "AUX",   "PRN",
                                             "CONIN$", "CONOUT$", "CLOCK$"};
constexpr std::string_view NUMBERED_DEVICES[] = {"COM", "LPT"};  // with a digit 1-9

// Position of the part number: the two characters after the extension's letter; npos when the
// name has no such extension.
std::size_t part_digits_at(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() < dot + 4) return std::string_view::npos;
  return dot + 2;
}

bool is_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper(char c) { return codec::to_upper(c); }

// `prefix`, then `part` with invalid characters turned into "_" and the rest upper case, cut to
// `limit` characters.
std::string mapped(std::string_view part, std::size_t limit, std::string_view prefix = {}) {
  std::string out(prefix);
  for (char c : part.substr(0, limit)) out += is_dos_name_char(c) ? upper(c) : '_';
  return out;
}

// True when `base` (a name before its first dot) names a device on DOS and Windows, in any case.
bool is_device_base(std::string_view base) {
  std::string name;
  for (char c : base) name += upper(c);
  for (std::string_view device : DEVICE_NAMES) {
    if (name == device) return true;
  }
  for (std::string_view device : NUMBERED_DEVICES) {
    if (name.size() == 4 && name.starts_with(device) && name[3] >= '1' && name[3] <= '9') {
      return true;
    }
  }
  return false;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// True when `name` has the 8.3 shape: 1 to 8 characters of base name, at most one dot, at most 3
// characters after it, only letters, digits and the punctuation that DOS allows.
bool has_dos_shape(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > MAX_BASE_CHARS || extension.size() > MAX_EXTENSION_CHARS) {
    return false;
  }
  for (char c : base) {
    if (!is_dos_name_char(c)) return false;
  }
  for (char c : extension) {  // a second dot lands here and fails
    if (!is_dos_name_char(c)) return false;
  }
  return true;
}

// The base of `name` in 8.3 form, before the rules that keep it restorable.
std::string dos_name_base(std::string_view name) {
  std::string base = mapped(name.substr(0, name.rfind('.')), MAX_BASE_CHARS);
  if (base.empty()) base.push_back('_');
  return base;
}

constexpr std::string_view DEVICE_FAULT = "is the name of a device on DOS and Windows";
constexpr std::string_view OPTION_FAULT = "begins with \"-\" and would read as an option";

}  // namespace

bool is_dos_name_char(char c) {
  return is_letter_or_digit(c) || DOS_PUNCTUATION.find(c) != std::string_view::npos;
}

bool fits_dos_name(std::string_view name) { return dos_name_changes(name).empty(); }

std::string dos_name_changes(std::string_view name) {
  std::string reasons;
  auto add = [&](std::string_view reason) {
    if (!reasons.empty()) reasons += ", ";
    reasons += reason;
  };
  if (!has_dos_shape(name)) add("does not fit 8.3");
  // The rules below look at the name as it travels, after the 8.3 mapping.
  const std::string base = dos_name_base(name);
  if (base.front() == '-') add("begins with \"-\"");
  if (is_device_base(base)) add(DEVICE_FAULT);
  return reasons;
}

DosName dos_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  DosName out;
  out.base = dos_name_base(name);
  // A name that no receiver would restore travels under one that it does: "-" at the start
  // (an option on every command line) becomes "_", and a device name gets "_" after it (all of
  // them have 7 characters at most, so the base stays within 8).
  if (out.base.front() == '-') out.base.front() = '_';
  if (is_device_base(out.base)) out.base.push_back('_');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1, MAX_EXTENSION_CHARS);
    if (!extension.empty()) out.extension = mapped(extension, MAX_EXTENSION_CHARS, ".");
  }
  return out;
}

std::optional<std::string_view> transfer_name_fault(std::string_view name) {
  if (!is_plain_name(name)) return "is not a plain file name";
  if (name.find_first_of(DOS_FORBIDDEN) != std::string_view::npos) {
    return "holds a character that DOS file names cannot hold";
  }
  if (name.front() == '-') return OPTION_FAULT;
  if (is_device_base(name.substr(0, name.find('.')))) return DEVICE_FAULT;
  return std::nullopt;
}

std::optional<std::string_view> data_name_fault(std::string_view name, std::string_view base,
                                                std::string_view table_file) {
  if (const auto fault = transfer_name_fault(name)) return fault;
  if (same_ignoring_case(name, table_file)) return "is the name of the table file";
  for (const char letter : {ENCODED_LETTER, CORRECTION_LETTER, RECOVERY_LETTER}) {
    if (names_a_part(name, base, letter)) return "is the name of one of its own parts";
  }
  return std::nullopt;
}

bool names_a_part(std::string_view name, std::string_view base, char letter) {
  if (name.size() != base.size() + 4 || name[base.size()] != '.') return false;
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (upper(name[i]) != upper(base[i])) return false;
  }
  return upper(name[base.size() + 1]) == upper(letter) && part_number_of(name) >= 1;
}

DosNameLookup find_by_dos_name(const std::string& directory, const std::string& name) {
  DosNameLookup found;
  if (const auto path = platform::find_regular_ignoring_case(directory, name)) {
    found.paths.push_back(*path);
    return found;
  }
  // A long name was sent under its 8.3 form; the file itself keeps the long name.
  for (const std::string& entry : platform::regular_file_names(directory)) {
    if (dos_name(entry).full() == name) found.paths.push_back(platform::path_in(directory, entry));
  }
  found.mapped = !found.paths.empty();
  return found;
}

std::string part_file_name(std::string_view base, char letter, int number) {
  std::string name(base);
  name += '.';
  name += letter;
  name += codec::HEX_DIGITS[(number >> codec::HEX_DIGIT_BITS) % codec::HEX_BASE];
  name += codec::HEX_DIGITS[number % codec::HEX_BASE];
  return name;
}

std::string request_file_name(std::string_view base) { return std::string(base) + ".ERR"; }

std::string merge_file_name(std::string_view base) {
  return part_file_name(base, ENCODED_LETTER, 0);
}

int part_number_of(std::string_view name) {
  const std::size_t at = part_digits_at(name);
  if (at == std::string_view::npos) return 0;
  const auto high = static_cast<std::uint8_t>(name[at]);
  const auto low = static_cast<std::uint8_t>(name[at + 1]);
  if (!codec::is_hex_digit(high) || !codec::is_hex_digit(low)) return 0;
  return codec::hex_byte(high, low);
}

std::string next_part_name(std::string_view name) {
  std::string next(name);
  const std::size_t at = part_digits_at(name);
  if (at == std::string_view::npos) return next;
  // Part FF is the last that exists; the count wraps within two digits rather than growing.
  const int number = (part_number_of(name) + 1) & MAX_PARTS;
  next[at] = codec::HEX_DIGITS[number >> codec::HEX_DIGIT_BITS];
  next[at + 1] = codec::HEX_DIGITS[number % codec::HEX_BASE];
  return next;
}

bool is_plain_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_PLAIN_NAME || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace korvex::parts
