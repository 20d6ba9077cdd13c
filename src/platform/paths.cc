// ASCII case handling, the file lookups that ignore case, a directory's regular files, and the
// small file queries by name. Names from commands and headers are upper case; files need not be.
#include "platform/paths.h"

#include <algorithm>

#include "platform/system_calls.h"

namespace korvex::platform {

namespace {

// Answers questions about names and paths through the system layer, with no state outside
// DirectoryIndex. A lookup tries the exact spelling on the disk first, then compares the names of
// a listing with only a to z folded, and asks the disk about each match before returning its path.
// The free functions list the directory on each such miss, while DirectoryIndex fills names_ at
// the first need and reuses it for names its prefixes cover. That listing is not refreshed, so a
// file that appears later is found there only under its exact name.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

using system::EntryKind;

// What stands at `path`, every link followed; none when nothing does.
std::optional<system::EntryInfo> followed(const std::string& path) {
  return system::entry_info(path, true);
}

}  // namespace

bool is_regular_file(const std::string& path) {
  const auto info = followed(path);
  return info && info->kind == EntryKind::REGULAR;
}

std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80) {
      shown += lead < 0x20 || lead == 0x7F ? '?' : static_cast<char>(lead);
      ++at;
      continue;
    }
    // The length of a valid sequence that begins here (no overlong forms, no surrogates, nothing
    // beyond U+10FFFF), 0 when none does.
    const std::size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    // The bound comes before the loop because the loop reads name[at + k]: a name that ends in E2
    // 82 lacks its third byte and must not be read past its end.
    bool valid = length > 0 && at + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(name[at + k]) & 0xC0) == 0x80;
    }
    // The second byte settles what the lead alone cannot: ED A0 80 would be the surrogate U+D800
    // and is refused, ED 9F BF is U+D7FF and passes. Two-byte sequences need no such test, since
    // leads below C2 are already out.
    if (valid && length > 2) {
      const auto second = static_cast<unsigned char>(name[at + 1]);
      valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
              !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
    }
    // U+0080 to U+009F are the C1 controls.
    if (valid && lead == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) valid = false;
    // Only the lead is used up here. The bytes after it are judged on their own, so C2 9B, a C1
    // control, becomes two question marks.
    if (!valid) {
      shown += '?';
      ++at;
      continue;
    }
    shown.append(name.substr(at, length));
    at += length;
  }
  return shown;
}

std::string file_name_of(const std::string& path) {
  const auto last = std::find_if(path.rbegin(), path.rend(), system::is_path_separator);
  return std::string(last.base(), path.end());
}

// An empty name still gets the separator: "mail" and "" give "mail/", which stands for the
// directory itself.
std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (system::is_path_separator(directory.back())) return directory + name;
  return directory + "/" + name;
}

std::string to_upper_ascii(std::string text) {
  for (char& c : text) c = upper_ascii(c);
  return text;
}

bool equals_ignoring_case(const std::string& a, const std::string& b) {
  // Folding maps one byte to one byte, so texts of different length cannot be equal; the test also
  // keeps b[i] in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

bool begins_ignoring_case(const std::string& text, const std::string& prefix) {
  // Keeps text[i] in range. An empty prefix passes and matches every text.
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (upper_ascii(text[i]) != upper_ascii(prefix[i])) return false;
  }
  return true;
}

namespace {

// Both tests follow links, so a link whose target is gone is not acceptable even when any kind of
// entry will do.
bool acceptable(const std::string& path, bool regular_only) {
  return regular_only ? is_regular_file(path) : file_exists(path);
}

// The names of `directory` that begin with one of `prefixes` (all names when there is none), in
// byte order. Names only: nothing is looked at but the listing.
std::vector<std::string> listed_names(const std::string& directory,
                                      const std::vector<std::string>& prefixes) {
  std::vector<std::string> names;
  for (std::string& name : system::directory_entries(directory)) {
    const bool wanted = prefixes.empty() ||
                        std::any_of(prefixes.begin(), prefixes.end(),
                                    [&](const auto& p) { return begins_ignoring_case(name, p); });
    if (wanted) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Of the names in `listing` (in byte order) that equal `name` without regard to case, the first
// that is still an acceptable entry of `directory`.
std::optional<std::string> first_of_listing(const std::string& directory,
                                            const std::vector<std::string>& listing,
                                            const std::string& name, bool regular_only) {
  // Byte order puts upper case first: with README, Readme and readme present, a search for
  // "readMe" tries README first and goes on to Readme if README is a directory and only regular
  // files count.
  for (const std::string& candidate : listing) {
    if (!equals_ignoring_case(candidate, name)) continue;
    const std::string path = path_in(directory, candidate);
    if (acceptable(path, regular_only)) return path;
  }
  return std::nullopt;
}

// The lookup of find_ignoring_case, among regular files only when `regular_only`.
std::optional<std::string> find_entry(const std::string& directory, const std::string& name,
                                      bool regular_only) {
  const std::string exact = path_in(directory, name);
  if (acceptable(exact, regular_only)) return system::as_stored(exact);
  if (name.empty() || std::any_of(name.begin(), name.end(), system::is_path_separator)) {
    return std::nullopt;
  }
  return first_of_listing(directory, listed_names(directory, {name}), name, regular_only);
}

}  // namespace

DirectoryIndex::DirectoryIndex(std::string directory, std::vector<std::string> prefixes)
    : directory_(std::move(directory)), prefixes_(std::move(prefixes)) {}

std::optional<std::string> DirectoryIndex::find(const std::string& name) {
  return lookup(name, false);
}

std::optional<std::string> DirectoryIndex::find_regular(const std::string& name) {
  return lookup(name, true);
}

// When this holds, the kept listing is complete for the name, since an entry equal to it but for
// case begins with the same prefix. With no prefixes it is false, although listed_names then takes
// every name, so such an index keeps no listing.
bool DirectoryIndex::covers(const std::string& name) const {
  return std::any_of(prefixes_.begin(), prefixes_.end(),
                     [&](const auto& p) { return begins_ignoring_case(name, p); });
}

std::vector<std::string> DirectoryIndex::names_beginning(const std::string& prefix) {
  // With "KOR" kept, "korv" is answered from names_, but "K" needs its own listing because names
  // like "kx" were left out.
  if (!covers(prefix)) return listed_names(directory_, {prefix});
  // An empty result is kept as well: names_ then holds an empty vector and counts as made.
  if (!names_) names_ = listed_names(directory_, prefixes_);
  std::vector<std::string> names;
  for (const std::string& name : *names_) {
    if (begins_ignoring_case(name, prefix)) names.push_back(name);
  }
  return names;
}

std::optional<std::string> DirectoryIndex::lookup(const std::string& name, bool regular_only) {
  if (!covers(name)) return find_entry(directory_, name, regular_only);
  const std::string exact = path_in(directory_, name);
  if (acceptable(exact, regular_only)) return system::as_stored(exact);
  if (name.empty() || std::any_of(name.begin(), name.end(), system::is_path_separator)) {
    return std::nullopt;
  }
  if (!names_) names_ = listed_names(directory_, prefixes_);
  return first_of_listing(directory_, *names_, name, regular_only);
}

std::vector<std::string> regular_file_names(const std::string& directory) {
  std::vector<std::string> names;
  for (std::string& name : system::directory_entries(directory)) {
    // Costs one query of the system for each entry. The path is built before the name is moved
    // away.
    if (is_regular_file(path_in(directory, name))) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> find_ignoring_case(const std::string& directory,
                                              const std::string& name) {
  return find_entry(directory, name, false);
}

std::optional<std::string> find_regular_ignoring_case(const std::string& directory,
                                                      const std::string& name) {
  return find_entry(directory, name, true);
}

bool file_exists(const std::string& path) { return followed(path).has_value(); }

bool entry_exists(const std::string& path) { return system::entry_info(path, false).has_value(); }

bool is_special_file(const std::string& path) {
  const auto info = followed(path);
  return info && info->kind == EntryKind::SPECIAL;
}

// An empty file gives 0 and a missing one gives none, so callers must test the optional itself,
// not its value.
std::optional<std::int64_t> file_size(const std::string& path) {
  const auto info = followed(path);
  if (!info) return std::nullopt;
  return info->size;
}

// Inode numbers are unique only within one device, hence the pair. Links are followed, so a link
// and its target compare equal.
std::optional<FileIdentity> file_identity(const std::string& path) {
  const auto info = followed(path);
  if (!info) return std::nullopt;
  return FileIdentity{info->device, info->inode};
}

std::optional<std::uint64_t> link_count(const std::string& path) {
  const auto info = followed(path);
  if (!info) return std::nullopt;
  return info->links;
}

bool remove_file(const std::string& path) { return system::delete_file(path); }

}  // namespace korvex::platform
