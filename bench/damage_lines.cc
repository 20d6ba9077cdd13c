// A deterministic stand-in for a lossy mailbox channel, and a source of repeatable random files,
// for the whole-process comparisons (bench/compare.sh, bench/terminal_panel.sh). Built on its own.
//
//   damage_lines random BYTES SEED OUT        writes BYTES pseudo-random bytes to OUT
//   damage_lines damage PERCENT SEED IN OUT [KIND]
//                                            copies the part file IN to OUT, giving PERCENT of
//                                            its data lines one single-character fault: a
//                                            character altered, lost, doubled or added
//
// The header line (the first) and the last four lines (trailer and end lines) are never touched,
// nor the line ends; the faults are the four kinds the decoder repairs, chosen at random, or all
// of the one KIND named (altered, lost, doubled or added; "mixed", the default, for all four).
// A lost character is taken from the 76 content columns only: a line that lost a check character
// cannot be completed (the missing-byte search reads a content column as a check digit) and
// would leave a gap, so the damaged run would no longer restore the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

int usage() {
  std::cerr
      << "usage: damage_lines random BYTES SEED OUT\n"
         "       damage_lines damage PERCENT SEED IN OUT [altered|lost|doubled|added|mixed]\n";
  return 2;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int make_random(long long count, std::uint32_t seed, const std::string& path) {
  std::mt19937_64 random(seed);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t v = random();
    for (std::size_t k = i; k < i + 8 && k < bytes.size(); ++k, v >>= 8) {
      bytes[k] = static_cast<char>(v);
    }
  }
  return write_file(path, bytes) ? 0 : 1;
}

// A byte for an altered or added character: anything but a line end.
char channel_byte(std::mt19937& random) {
  for (;;) {
    const char c = static_cast<char>(random() & 0xFF);
    if (c != '\n' && c != '\r') return c;
  }
}

// The names of the four kinds of fault, in the order of `damage`.
const char* const KIND_NAMES[4] = {"altered", "lost", "doubled", "added"};
constexpr int MIXED = -1;

// One fault in the content of `line` (its line end already removed): of kind `only`, or of a
// kind chosen at random when it is MIXED.
void damage(std::string& line, std::mt19937& random, int only, long counts[4]) {
  if (line.empty()) return;
  constexpr std::size_t CONTENT_COLUMNS = 76;
  const int kind = only == MIXED ? static_cast<int>(random() % 4) : only;
  const std::size_t columns = kind == 1 ? std::min(line.size(), CONTENT_COLUMNS) : line.size();
  const std::size_t at = random() % columns;
  ++counts[kind];
  switch (kind) {
    case 0: {  // altered: some bits of one character change
      char c;
      do {
        c = static_cast<char>(line[at] ^ static_cast<char>(1 + random() % 255));
      } while (c == '\n' || c == '\r');
      line[at] = c;
      break;
    }
    case 1:  // lost
      line.erase(at, 1);
      break;
    case 2:  // doubled
      line.insert(at, 1, line[at]);
      break;
    default:  // added
      line.insert(at, 1, channel_byte(random));
      break;
  }
}

int damage_file(double percent, std::uint32_t seed, int kind, const std::string& in_path,
                const std::string& out_path) {
  std::ifstream in(in_path, std::ios::binary);
  if (!in) {
    std::cerr << "damage_lines: cannot read " << in_path << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Split into lines, each with its own line end ("\r\n" or "\n") kept apart.
  std::vector<std::string> lines;
  std::vector<std::string> ends;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::size_t content_end = nl;
    if (content_end > start && text[content_end - 1] == '\r') --content_end;
    lines.push_back(text.substr(start, content_end - start));
    ends.push_back(text.substr(content_end, nl < text.size() ? nl + 1 - content_end : 0));
    start = nl + 1;
  }
  std::mt19937 random(seed);
  const auto threshold = static_cast<std::uint32_t>(percent / 100.0 * 4294967295.0);
  long counts[4] = {0, 0, 0, 0};
  for (std::size_t i = 1; i + 4 < lines.size(); ++i) {
    if (random() < threshold) damage(lines[i], random, kind, counts);
  }
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + ends[i];
  if (!write_file(out_path, out)) return 1;
  std::cout << in_path << ": altered " << counts[0] << ", lost " << counts[1] << ", doubled "
            << counts[2] << ", added " << counts[3] << " of " << lines.size() << " lines\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "random") {
    return make_random(std::atoll(args[1].c_str()),
                       static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)),
                       args[3]);
  }
  if ((args.size() == 5 || args.size() == 6) && args[0] == "damage") {
    int kind = MIXED;
    if (args.size() == 6 && args[5] != "mixed") {
      const auto* name = std::find(std::begin(KIND_NAMES), std::end(KIND_NAMES), args[5]);
      if (name == std::end(KIND_NAMES)) return usage();
      kind = static_cast<int>(name - std::begin(KIND_NAMES));
    }
    return damage_file(std::atof(args[1].c_str()),
                       static_cast<std::uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)), kind,
                       args[3], args[4]);
  }
  return usage();
}
