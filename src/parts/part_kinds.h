// The kinds of files in the line format: the letters of the part sequences, the tags that their
// headers carry and the most parts a sequence can have, each in one place for every job.
#pragma once

#include <string_view>

namespace korvex::parts {

// The extension letters of the kinds of part sequence ("REPORT.L01").
inline constexpr char ENCODED_LETTER = 'L';     // NAME.L01 ...: an encoded sequence
inline constexpr char CORRECTION_LETTER = 'C';  // NAME.C01 ...: a correction sequence
inline constexpr char RECOVERY_LETTER = 'R';    // NAME.R01 ...: the recovery files of "-r"

// The tags that end the header lines.
inline constexpr std::string_view ENCODED_TAG = "ORG";     // a part of an encoded sequence
inline constexpr std::string_view CORRECTION_TAG = "COR";  // a correction part
inline constexpr std::string_view RECOVERY_TAG = "REC";    // a recovery file
inline constexpr std::string_view MERGE_TAG = "MER";       // the merge file NAME.L00
inline constexpr std::string_view REQUEST_TAG = "ERQ";     // the request file NAME.ERR

// Part numbers are two hexadecimal digits: a sequence has at most 255 parts, numbered from 1.
inline constexpr int MAX_PARTS = 0xFF;

// The tag of the parts of the sequence of `letter`: a letter of no sequence is an encoded one's.
constexpr std::string_view tag_of_sequence(char letter) {
  if (letter == CORRECTION_LETTER) return CORRECTION_TAG;
  if (letter == RECOVERY_LETTER) return RECOVERY_TAG;
  return ENCODED_TAG;
}

}  // namespace korvex::parts
