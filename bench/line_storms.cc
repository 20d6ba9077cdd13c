// Adversarial part files for the decoder's line source: storms of lines that no repair can use,
// and data lines that each need one. Built on its own, with no project library, by
// bench/storm_compare.sh.
//
//   line_storms KIND BYTES SEED IN OUT
//
// Storms keep the first line of the part file IN (its header) and fill OUT up to BYTES bytes:
//   empty-lf      empty lines ending in LF
//   empty-crlf    empty lines ending in CR LF
//   empty-cr      empty lines ending in CR, the header too, so the file holds no LF at all
//   empty-crcrlf  lines of a single CR, ending in CR LF (each read as a CR and a newline)
//   long          lines of 100,000 characters (bytes other than CR and LF), ending in LF
//   junk          pseudo-random bytes, line ends included
// Line damage keeps every line of IN and damages each data line (BYTES is not used):
//   added-char    one pseudo-random character (not a line end) added at a random column
//   crcrlf-ends   every line end becomes CR CR LF
//   blank-after   an empty line (CR LF) after every data line
// The data lines are those between the header and the trailer (the last four lines).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr << "usage: line_storms KIND BYTES SEED IN OUT\n"
               "  KIND: empty-lf empty-crlf empty-cr empty-crcrlf long junk\n"
               "        added-char crcrlf-ends blank-after\n";
  return 2;
}

constexpr std::size_t LONG_LINE = 100000;
constexpr std::size_t END_LINES = 4;  // trailer and the three end lines

// The lines of a part file without their line ends (CR LF or LF).
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::size_t content_end = nl;
    if (content_end > start && text[content_end - 1] == '\r') --content_end;
    lines.push_back(text.substr(start, content_end - start));
    start = nl + 1;
  }
  return lines;
}

char line_byte(std::mt19937& random) {
  for (;;) {
    const char c = static_cast<char>(random() & 0xFF);
    if (c != '\n' && c != '\r') return c;
  }
}

// The header, then `pattern` or generated lines until `bytes` bytes.
std::string storm(const std::string& kind, std::size_t bytes, std::mt19937& random,
                  const std::string& header) {
  std::string out = header + (kind == "empty-cr" ? "\r" : "\r\n");
  out.reserve(bytes + LONG_LINE + 1);
  if (kind == "long") {
    while (out.size() + LONG_LINE + 1 <= bytes) {
      for (std::size_t i = 0; i < LONG_LINE; ++i) out += line_byte(random);
      out += '\n';
    }
  } else if (kind == "junk") {
    while (out.size() < bytes) out += static_cast<char>(random() & 0xFF);
  } else {
    const std::string pattern = kind == "empty-lf"     ? "\n"
                                : kind == "empty-crlf" ? "\r\n"
                                : kind == "empty-cr"   ? "\r"
                                                       : "\r\r\n";
    while (out.size() + pattern.size() <= bytes) out += pattern;
  }
  return out;
}

std::string damage_lines(const std::string& kind, std::mt19937& random,
                         const std::vector<std::string>& lines) {
  std::string out;
  const std::string end = kind == "crcrlf-ends" ? "\r\r\n" : "\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const bool data = i > 0 && i + END_LINES < lines.size();
    if (data && kind == "added-char") {
      line.insert(random() % (line.size() + 1), 1, line_byte(random));
    }
    out += line + end;
    if (data && kind == "blank-after") out += "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return usage();
  const std::string kind = argv[1];
  const auto bytes = static_cast<std::size_t>(std::atoll(argv[2]));
  std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  std::ifstream in(argv[4], std::ios::binary);
  if (!in) {
    std::cerr << "line_storms: cannot read " << argv[4] << "\n";
    return 1;
  }
  const std::vector<std::string> lines = split_lines(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  if (lines.empty()) return usage();
  std::string out;
  if (kind == "added-char" || kind == "crcrlf-ends" || kind == "blank-after") {
    out = damage_lines(kind, random, lines);
  } else if (kind == "empty-lf" || kind == "empty-crlf" || kind == "empty-cr" ||
             kind == "empty-crcrlf" || kind == "long" || kind == "junk") {
    out = storm(kind, bytes, random, lines[0]);
  } else {
    return usage();
  }
  std::ofstream file(argv[5], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return file ? 0 : 1;
}
