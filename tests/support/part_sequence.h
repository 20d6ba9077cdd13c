// Part files as the encoder writes them and as the channel delivers them: single lines built with
// the codec, sequences of parts built in memory or read back from disk, and the single-character
// damage of the channel. The one model of parts and their damage that every test uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parts/header_line.h"

namespace korvex::support {

// ---- Lines as the encoder writes them: LINE_LENGTH characters, "\n" included.

// A data line carrying the PAYLOAD_BYTES bytes of `payload` under `sequence` (below 8192).
std::string payload_line(std::string_view payload, std::uint16_t sequence);
// A text line of up to PAYLOAD_BYTES characters, padded with blanks, under `sequence`.
std::string text_line(std::uint16_t sequence, std::string_view text);
// Data line `line` of `data` (its block, zero-padded past the end) under `sequence`.
std::string data_line(const std::string& data, std::int64_t line, std::uint16_t sequence);
std::string header_line(const parts::PartHeader& header);
std::string trailer_line(const std::string& part_name, std::uint32_t stamp, std::uint16_t sequence);

// Splits file bytes (CR LF or LF line ends) into lines that end in "\n" (the CR dropped); a last
// line without a line end gets one.
std::vector<std::string> split_lines(const std::string& bytes);

// The characters of `line` before its "\n" (all of them when it has none).
std::size_t content_size(const std::string& line);

// ---- The single-character damage of the channel

enum class CharDamage {
  ALTERED,  // any bits of one character inverted
  LOST,     // one character dropped
  DOUBLED,  // one character sent twice
  ADDED,    // a byte inserted
  STARRED,  // a leading "-" or "/" arrives as "*"
};
inline constexpr CharDamage ALL_CHAR_DAMAGES[] = {CharDamage::ALTERED, CharDamage::LOST,
                                                  CharDamage::DOUBLED, CharDamage::ADDED,
                                                  CharDamage::STARRED};
const char* damage_name(CharDamage kind);

// One character damage: which, where (part and line of a sequence, column of the line) and with
// what (the XOR mask of ALTERED, the inserted byte of ADDED).
struct CharHit {
  CharDamage kind = CharDamage::ALTERED;
  std::size_t part = 0, line = 0, column = 0;
  std::uint8_t value = 0;
};

// Applies `hit` to `line`: ADDED inserts before `column`, the others act on it; STARRED needs a
// line that can_star.
void apply_hit(std::string& line, const CharHit& hit);
bool can_star(const std::string& line);

// ---- Sequences of part files

// One part file: its lines (each ending in "\n" unless the test took the line end away), the
// line number of each data line (-1 for the header, trailer and end lines and for anything
// inserted), and the line ends it is written with.
struct Part {
  std::string name;
  parts::PartHeader header;
  std::vector<std::string> lines;
  std::vector<std::int64_t> numbers;
  bool crlf = true;  // CR LF as the encoder writes them, or LF after the channel dropped the CRs

  // The file's bytes: every "\n" written as the part's line end, a line without one as it is.
  std::string bytes() const;
};

// What the data file of a sequence is and what its headers say.
struct SequenceLayout {
  std::string base = "REPORT";
  std::string file_name = "REPORT.TXT";
  char letter = 'L';
  std::string tag = "ORG";
  int lines_per_part = 200;
  std::uint32_t file_stamp = 0x5A6B1C2D;
  std::uint32_t creation_stamp = 0x5A6C2000;
};

// A sequence of part files, with the channel's damage addressed by data line number.
class Sequence {
 public:
  // Every line of `data` in parts of layout.lines_per_part lines, as the encoder writes them.
  static Sequence encoded(const std::string& data, const SequenceLayout& layout = {});

  // Only the lines of `ranges` (ascending), as the correction job writes them: a part ends
  // after layout.lines_per_part lines, and its first_line is the first line it carries.
  static Sequence carrying(const std::string& data, const SequenceLayout& layout,
                           const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges);

  // Every part file `base`.<letter>01 to .<letter>FF that lies in `directory`, in part order,
  // read back; a data line is known by its sequence value following the one before it.
  static Sequence load(const std::string& directory, const std::string& base, char letter);

  std::vector<Part>& parts() & { return parts_; }
  const std::vector<Part>& parts() const& { return parts_; }
  // The parts of a sequence that is going away (one just loaded, say), kept by the caller.
  std::vector<Part> parts() && { return std::move(parts_); }
  Part& part(int k) { return parts_.at(static_cast<std::size_t>(k)); }
  std::size_t size() const { return parts_.size(); }

  // The raw text of data line `number` (its first copy), for tests that build lines from it.
  std::string& line(std::int64_t number);

  // Sets column `column` of data line `line` to `byte` (the line keeps its length).
  void damage_char(std::int64_t line, int column, std::uint8_t byte);
  // XORs column `column` with `mask`: the bit errors of the channel.
  void flip_bits(std::int64_t line, int column, std::uint8_t mask);
  void delete_char(std::int64_t line, int column);
  void insert_char(std::int64_t line, int column, char byte);
  // The channel's "*" for the "-" or "/" that began a line.
  void star_leading_dash(std::int64_t line);
  // Removes data lines `a` to `b` wherever they stand.
  void drop_lines(std::int64_t a, std::int64_t b);
  // Sends data lines `a` to `b` a second time, right after `b`.
  void repeat_lines(std::int64_t a, std::int64_t b);
  // Inserts a raw line before data line `line`.
  void insert_before(std::int64_t line, const std::string& raw);
  // Replaces the header of part `k` by one built from `header`.
  void set_header(int k, const parts::PartHeader& header);
  // Replaces the header of part `k` by a header line with the 72 characters `text`.
  void set_header_text(int k, const std::string& text);
  // Index of the trailer line of a part as the encoder wrote it.
  static std::size_t trailer_index(const Part& part) { return part.lines.size() - 4; }

  // Writes every part into `directory` under its name (Part::bytes).
  void write(const std::string& directory) const;

  // `n` as two upper-case hexadecimal digits, as part names number their parts.
  static std::string hex2(int n);

 private:
  std::pair<std::size_t, std::size_t> locate(std::int64_t number) const;

  std::vector<Part> parts_;
};

}  // namespace korvex::support
