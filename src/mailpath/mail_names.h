// The names under which mail clients and browsers save a part file: an added ".txt" or ".eml",
// a copy number " (1)", any case. The decoder looks a part up under these when its own is missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace korvex::mailpath {

// True when `file` is the part file `part` (an 8.3 name, "REPORT.L02") under a name that a mail
// client or a browser gives a saved attachment or message, compared without regard to case:
// the name itself, with ".txt" or ".eml" added, and with a copy number " (n)" before the
// extension, after it or after the added suffix: "report.l02.txt", "REPORT (1).L02",
// "report.l02 (2).eml".
bool is_mail_name_of(std::string_view file, std::string_view part);

// True when `file` is such a name of some part of a sequence of `base` (an encoded, a correction
// or a recovery sequence, any number): the names that the lookup by name already covers.
// `letters` narrows the sequences to those of its letters (upper case).
bool is_mail_name_of_any_part(std::string_view file, std::string_view base,
                              std::string_view letters = "LCR");

// `name` without a copy number " (n)" right before its extension or at its end: "REPORT (1).L01"
// is "REPORT.L01", "REPORT (2)" is "REPORT"; any other name as it is.
std::string without_copy_number(std::string_view name);

// The first part (".L01" or ".C01") that `name` is under a name a mail client gives a saved
// attachment, with ".txt" or ".eml" added: "report.l01.txt" and "REPORT (1).L01.eml" are
// "report.l01" and "REPORT.L01". None for any other name.
std::optional<std::string> first_part_of_saved_name(std::string_view name);

// The files of `names` (the listing of the directory the parts lie in) that are `part` under one
// of those names and regular files, in byte order.
std::vector<std::string> find_mail_names(platform::DirectoryIndex& names, const std::string& part);

// The first of them; none when there is none.
std::optional<std::string> find_mail_name(platform::DirectoryIndex& names, const std::string& part);

}  // namespace korvex::mailpath
