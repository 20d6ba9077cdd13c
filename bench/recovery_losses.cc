// The losses that bench/recovery_compare.sh asks the recovery files to make up, as lines taken
// from part files and as the same bytes destroyed in the data file. Built on its own.
//
//   recovery_losses choose DATA_LINES PERCENT SEED OUT
//       writes to OUT the data lines to lose, one number a line, ascending: a stretch of about
//       half of PERCENT % of the data lines at a random place and scattered single lines for the
//       rest, each stripe of the recovery code (positions interleaved over ceil((N + M) / 255)
//       stripes, M = ceil(N * PERCENT / 100)) losing no more lines than it has recovery lines
//   recovery_losses parts LIST LINES_PER_PART PART...
//       removes the listed data lines from the part files PART... (part 1 first), in place
//   recovery_losses bytes LIST FILE
//       inverts, in place, the 72 bytes of every listed line of the data file FILE
//   recovery_losses blocks LIST BLOCK_BYTES MAX_BLOCKS FILE
//       inverts, in place, the bytes of the lines of the stretch, and whole blocks of BLOCK_BYTES
//       at the offsets of the scattered lines, spread over them, until MAX_BLOCKS blocks in all
//       are damaged; says how many bytes and blocks
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t LINE_BYTES = 72;
constexpr std::int64_t STRIPE_SHARDS = 255;
constexpr std::size_t END_LINES = 4;  // trailer and the three end lines of a part file

int usage() {
  std::cerr << "usage: recovery_losses choose DATA_LINES PERCENT SEED OUT\n"
               "       recovery_losses parts LIST LINES_PER_PART PART...\n"
               "       recovery_losses bytes LIST FILE\n"
               "       recovery_losses blocks LIST BLOCK_BYTES MAX_BLOCKS FILE\n";
  return 2;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<std::int64_t> read_list(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::int64_t> lines;
  for (std::int64_t line; in >> line;) lines.push_back(line);
  return lines;
}

// The stretch is the longest run of consecutive lines in the list; the others are scattered.
std::pair<std::int64_t, std::int64_t> stretch_of(const std::vector<std::int64_t>& lines) {
  std::pair<std::int64_t, std::int64_t> best{0, -1};
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) ++j;
    if (lines[j] - lines[i] > best.second - best.first) best = {lines[i], lines[j]};
    i = j + 1;
  }
  return best;
}

int choose(std::int64_t data_lines, int percent, std::uint32_t seed, const std::string& out) {
  const std::int64_t recovery_lines = (data_lines * percent + 99) / 100;
  const std::int64_t stripes = (data_lines + recovery_lines + STRIPE_SHARDS - 1) / STRIPE_SHARDS;
  std::vector<std::int64_t> room(static_cast<std::size_t>(stripes), 0);
  for (std::int64_t p = data_lines; p < data_lines + recovery_lines; ++p) ++room[p % stripes];
  // PERCENT % of the data lines, rounded up: as many as there are recovery lines.
  const std::int64_t total = recovery_lines;
  std::mt19937_64 random(seed);
  // The stretch: half of the lines, each stripe's share of it within its room.
  std::int64_t length = total / 2;
  const std::int64_t least_room = *std::min_element(room.begin(), room.end());
  length = std::min(length, least_room * stripes);
  const std::int64_t first =
      static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(data_lines - length));
  std::set<std::int64_t> lost;
  for (std::int64_t line = first; line < first + length; ++line) {
    lost.insert(line);
    --room[line % stripes];
  }
  // Scattered single lines: random lines in a stripe with room left, until the total is reached,
  // with at least two lines that arrive between any two lost ones. (The decoder takes a line
  // after a jump in the line numbers only when the next line confirms it: a single line between
  // two losses is not used.)
  std::int64_t left = total - length;
  std::int64_t tries = 0;
  while (left > 0 && tries < 100 * data_lines) {
    ++tries;
    const auto line = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(data_lines));
    if (room[line % stripes] == 0 || lost.count(line) || lost.count(line - 1) ||
        lost.count(line + 1) || lost.count(line - 2) || lost.count(line + 2)) {
      continue;
    }
    lost.insert(line);
    --room[line % stripes];
    --left;
  }
  std::ofstream list(out);
  for (const std::int64_t line : lost) list << line << '\n';
  std::cout << "lost " << lost.size() << " of " << data_lines << " data lines: a stretch of "
            << length << " from line " << first << ", " << lost.size() - length << " single lines; "
            << recovery_lines << " recovery lines in " << stripes << " stripes\n";
  return list ? 0 : 1;
}

int remove_from_parts(const std::vector<std::int64_t>& lines, std::int64_t lines_per_part,
                      const std::vector<std::string>& parts) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const std::string text = read_all(parts[k]);
    std::vector<std::string> file_lines;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      end = end == std::string::npos ? text.size() : end + 1;
      file_lines.push_back(text.substr(start, end - start));
      start = end;
    }
    const std::int64_t first = static_cast<std::int64_t>(k) * lines_per_part;
    std::string out;
    for (std::size_t i = 0; i < file_lines.size(); ++i) {
      const bool data = i >= 1 && i + END_LINES < file_lines.size();
      const std::int64_t line = first + static_cast<std::int64_t>(i) - 1;
      if (data && std::binary_search(lines.begin(), lines.end(), line)) continue;
      out += file_lines[i];
    }
    if (!write_all(parts[k], out)) return 1;
  }
  return 0;
}

void invert(std::string& bytes, std::int64_t from, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t i = from; i < std::min(from + count, size); ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(~bytes[static_cast<std::size_t>(i)]);
  }
}

int destroy_lines(const std::vector<std::int64_t>& lines, const std::string& path) {
  std::string bytes = read_all(path);
  for (const std::int64_t line : lines) invert(bytes, line * LINE_BYTES, LINE_BYTES);
  return write_all(path, bytes) ? 0 : 1;
}

int destroy_blocks(const std::vector<std::int64_t>& lines, std::int64_t block_bytes,
                   std::int64_t max_blocks, const std::string& path) {
  std::string bytes = read_all(path);
  const auto [first, last] = stretch_of(lines);
  std::set<std::int64_t> blocks;
  invert(bytes, first * LINE_BYTES, (last - first + 1) * LINE_BYTES);
  for (std::int64_t b = first * LINE_BYTES / block_bytes;
       b <= ((last + 1) * LINE_BYTES - 1) / block_bytes; ++b) {
    blocks.insert(b);
  }
  std::vector<std::int64_t> scattered;
  for (const std::int64_t line : lines) {
    if (line < first || line > last) scattered.push_back(line);
  }
  // The blocks of single lines spread evenly over them, then, where two fell into one block, of
  // the lines after those in turn.
  const auto wanted = static_cast<std::size_t>(
      std::max<std::int64_t>(0, max_blocks - static_cast<std::int64_t>(blocks.size())));
  std::vector<std::int64_t> order;
  for (std::size_t k = 0; k < wanted && k < scattered.size(); ++k) {
    order.push_back(scattered[k * scattered.size() / wanted]);
  }
  order.insert(order.end(), scattered.begin(), scattered.end());
  std::int64_t destroyed = (last - first + 1) * LINE_BYTES;
  for (std::size_t k = 0; k < order.size() && static_cast<std::int64_t>(blocks.size()) < max_blocks;
       ++k) {
    const std::int64_t block = order[k] * LINE_BYTES / block_bytes;
    if (!blocks.insert(block).second) continue;
    invert(bytes, block * block_bytes, block_bytes);
    destroyed += block_bytes;
  }
  std::cout << "destroyed " << destroyed << " bytes in " << blocks.size() << " blocks of "
            << block_bytes << " bytes\n";
  return write_all(path, bytes) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "choose") {
    return choose(std::atoll(args[1].c_str()), std::atoi(args[2].c_str()),
                  static_cast<std::uint32_t>(std::strtoul(args[3].c_str(), nullptr, 10)), args[4]);
  }
  if (args.size() >= 4 && args[0] == "parts") {
    return remove_from_parts(read_list(args[1]), std::atoll(args[2].c_str()),
                             std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (args.size() == 3 && args[0] == "bytes") return destroy_lines(read_list(args[1]), args[2]);
  if (args.size() == 5 && args[0] == "blocks") {
    return destroy_blocks(read_list(args[1]), std::atoll(args[2].c_str()),
                          std::atoll(args[3].c_str()), args[4]);
  }
  return usage();
}
