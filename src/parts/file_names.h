// The names of a job's files: the 8.3 upper-case names under which files travel, the lookup of a
// file by such a name, and the naming scheme of part, correction, request, merge, temporary files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts/part_kinds.h"

namespace korvex::parts {

inline constexpr std::size_t MAX_BASE_CHARS = 8;
inline constexpr std::size_t MAX_EXTENSION_CHARS = 3;  // after the dot

// A name split into an upper-case base name and extension (with its dot, or empty).
struct DosName {
  std::string base;       // "REPORT"
  std::string extension;  // ".TXT" or ""
  std::string full() const { return base + extension; }
};

// True for the characters that an 8.3 name may hold besides letters and digits.
bool is_dos_name_char(char c);

// True when `name` travels under its own name (in either case): it is an 8.3 name (1 to 8
// characters of base name, at most one dot, at most 3 characters after it, only letters, digits
// and _-$~!#%&{}()@') that dos_name leaves as it is, no device name and not beginning with "-".
bool fits_dos_name(std::string_view name);

// Why dos_name changes `name` beyond its case, for the notice that says so: "does not fit 8.3",
// "begins with "-"", "is the name of a device on DOS and Windows", those that apply joined by
// ", "; empty when it travels as it is.
std::string dos_name_changes(std::string_view name);

// The 8.3 name of `name`: split at the last dot; in the base, every invalid character (also any
// further dot) becomes "_" and it is cut to 8 characters ("_" when empty); in the extension,
// invalid characters become "_" and it is cut to 3; both in upper case. A name that no receiver
// would restore (see transfer_name_fault) travels under one that it does: a base that begins with
// "-" begins with "_" instead, a device name as base gets "_" after it ("CON.TXT" -> "CON_.TXT").
// For a name that fits this is just its upper-case form, and dos_name of its own result is that
// result again.
DosName dos_name(std::string_view name);

// What find_by_dos_name found: nothing, one file, or every file that the mapping fits.
struct DosNameLookup {
  std::vector<std::string> paths;  // in byte order
  bool mapped = false;             // found through dos_name, not under the name itself
};

// The regular file in `directory` (empty for the current directory) that travels under the 8.3
// name `name`: the file of exactly that name, else the one of that name without regard to case,
// else the files whose dos_name is `name` (several when the mapping made their names alike).
DosNameLookup find_by_dos_name(const std::string& directory, const std::string& name);

// "BASE.L01": part `number` (0 to 255, two upper-case hexadecimal digits) of the sequence
// `letter`. Number 0 names the temporary file of an encoding or correction run; BASE.L00 is
// also the merge file.
std::string part_file_name(std::string_view base, char letter, int number);

// The request file "BASE.ERR" and the merge file "BASE.L00".
std::string request_file_name(std::string_view base);
std::string merge_file_name(std::string_view base);

// The name of the next part after `name` ("R.L09" -> "R.L0A", "R.C0F" -> "R.C10"): the two
// characters after the extension's letter read as hexadecimal, plus one, in upper case.
std::string next_part_name(std::string_view name);

// The part number in a part file name ("R.L0A" -> 10); 0 when it is not hexadecimal.
int part_number_of(std::string_view name);

// True for a plain file name that is safe to create or read in the current directory: 1 to 12
// characters, no "/" or "\", no "..", no leading ".", only printable ASCII.
bool is_plain_name(std::string_view name);

// Why a name from a header cannot be the name of a file on both sides of a transfer, or none when
// it can: it must be a plain name that a DOS file system could hold (none of * ? " < > | + = ; ,
// [ ] :), no device name (CON, NUL, AUX, PRN, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$, CLOCK$, with
// or without an extension) and not begin with "-", which reads as an option on every command line.
// The reason completes a sentence that begins with the name ("... is a device name").
std::optional<std::string_view> transfer_name_fault(std::string_view name);

// Why `name` cannot be the data file name of the transfer of base name `base`, or none when it
// can: the one rule of the encoder, which writes the name into the headers, and of the decoder,
// which restores the file under it. A name with a transfer_name_fault, that of the table file
// `table_file`, or that of one of the transfer's own parts, correction or recovery files (which
// the restored file would replace) is not restorable. The reason completes a sentence that
// begins with the name.
std::optional<std::string_view> data_name_fault(std::string_view name, std::string_view base,
                                                std::string_view table_file);

// True when `name` (in any case) is part 1 to 255 of the sequence `letter` of `base`.
bool names_a_part(std::string_view name, std::string_view base, char letter);

}  // namespace korvex::parts
