// Matching the names that mail clients and browsers give saved parts against a part's 8.3 name.
#include "mailpath/mail_names.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "codec/char_classes.h"

namespace korvex::mailpath {

namespace {

using codec::to_upper;

// Reads `text` from the front, without regard to case.
class NameScanner {
 public:
  explicit NameScanner(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  bool take(std::string_view word) {
    if (text_.size() - at_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (to_upper(text_[at_ + k]) != to_upper(word[k])) return false;
    }
    at_ += word.size();
    return true;
  }
  // A copy number " (n)", which a browser or mail client adds to a name that exists already.
  void take_copy_number() {
    std::size_t at = at_;
    if (text_.compare(at, 2, " (") != 0) return;
    at += 2;
    const std::size_t digits = at;
    while (at < text_.size() && codec::is_digit(static_cast<std::uint8_t>(text_[at]))) ++at;
    if (at == digits || at >= text_.size() || text_[at] != ')') return;
    at_ = at + 1;
  }
  // One character for which `accept` is true.
  template <class Accept>
  bool take_one(Accept&& accept) {
    if (at_ >= text_.size() || !accept(static_cast<unsigned char>(text_[at_]))) return false;
    ++at_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// After the extension: the copy numbers and added suffixes that may follow, then the end.
bool ends_as_saved(NameScanner& scanner) {
  scanner.take_copy_number();
  if (scanner.take(".txt") || scanner.take(".eml")) scanner.take_copy_number();
  return scanner.done();
}

}  // namespace

bool is_mail_name_of(std::string_view file, std::string_view part) {
  const std::size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) return false;
  NameScanner scanner(file);
  if (!scanner.take(part.substr(0, dot))) return false;
  scanner.take_copy_number();
  if (!scanner.take(part.substr(dot))) return false;
  return ends_as_saved(scanner);
}

bool is_mail_name_of_any_part(std::string_view file, std::string_view base,
                              std::string_view letters) {
  NameScanner scanner(file);
  if (!scanner.take(base)) return false;
  scanner.take_copy_number();
  if (!scanner.take(".")) return false;
  // A part's extension: its sequence letter and two hexadecimal digits.
  const auto letter = [letters](unsigned char c) {
    return letters.find(to_upper(static_cast<char>(c))) != std::string_view::npos;
  };
  const auto digit = [](unsigned char c) { return codec::is_hex_digit(c); };
  if (!scanner.take_one(letter) || !scanner.take_one(digit) || !scanner.take_one(digit)) {
    return false;
  }
  return ends_as_saved(scanner);
}

std::string without_copy_number(std::string_view name) {
  // Before the extension, or at the end of a name without one ("REPORT (1)").
  const std::size_t dot = std::min(name.rfind('.'), name.size());
  const std::size_t open = name.rfind(" (", dot);
  if (open == std::string_view::npos || open == 0) return std::string(name);
  NameScanner scanner(name.substr(open, dot - open));
  scanner.take_copy_number();
  if (!scanner.done()) return std::string(name);
  return std::string(name.substr(0, open)) + std::string(name.substr(dot));
}

std::optional<std::string> first_part_of_saved_name(std::string_view name) {
  // From the end: a copy number, the added suffix, a copy number, the extension of a first part.
  auto without_trailing_copy_number = [](std::string_view text) {
    const std::size_t open = text.rfind(" (");
    if (open == std::string_view::npos) return text;
    NameScanner scanner(text.substr(open));
    scanner.take_copy_number();
    return scanner.done() ? text.substr(0, open) : text;
  };
  auto ends_with = [](std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    NameScanner scanner(text.substr(text.size() - end.size()));
    return scanner.take(end);
  };
  std::string_view rest = without_trailing_copy_number(name);
  if (!ends_with(rest, ".txt") && !ends_with(rest, ".eml")) return std::nullopt;
  rest = without_trailing_copy_number(rest.substr(0, rest.size() - 4));
  if (!ends_with(rest, ".L01") && !ends_with(rest, ".C01")) return std::nullopt;
  if (rest.size() == 4) return std::nullopt;
  return without_copy_number(rest);
}

std::vector<std::string> find_mail_names(platform::DirectoryIndex& names, const std::string& part) {
  std::vector<std::string> paths;
  const std::size_t dot = part.rfind('.');
  if (dot == std::string::npos) return paths;
  for (const std::string& name : names.names_beginning(part.substr(0, dot))) {
    if (!is_mail_name_of(name, part)) continue;
    std::string path = platform::path_in(names.directory(), name);
    if (platform::is_regular_file(path)) paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<std::string> find_mail_name(platform::DirectoryIndex& names,
                                          const std::string& part) {
  std::vector<std::string> paths = find_mail_names(names, part);
  if (paths.empty()) return std::nullopt;
  return std::move(paths.front());
}

}  // namespace korvex::mailpath
