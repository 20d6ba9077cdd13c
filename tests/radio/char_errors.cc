// The character errors between a file sent over a radio link and what the receiver printed.
// A tool of the radio-link tests and measurements, which calibrate their noise levels with it.
//
// Usage: char_errors SENT RECEIVED
// Prints one line: "sent=N received=M lead=L tail=T errors=E", where E is the least number of
// characters altered, lost or added that turns SENT into the received characters between the L
// first and the T last ones (the noise that a modem prints before it locks onto the carrier and
// after it lost it), which count as nothing.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string read_file(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Cell {
  uint32_t cost;   // edits of the sent prefix against the received stretch ending here
  uint32_t start;  // where in the received characters that stretch begins
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: char_errors SENT RECEIVED\n");
    return 2;
  }
  bool sent_ok = false;
  bool received_ok = false;
  const std::string sent = read_file(argv[1], sent_ok);
  const std::string received = read_file(argv[2], received_ok);
  if (!sent_ok || !received_ok) {
    std::fprintf(stderr, "char_errors: cannot read %s\n", sent_ok ? argv[2] : argv[1]);
    return 2;
  }

  // Edit distance with a free start and a free end in the received characters, one row of the
  // sent file at a time; each cell carries where its stretch of the received characters began.
  const size_t m = received.size();
  std::vector<Cell> row(m + 1);
  std::vector<Cell> next(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = {0, static_cast<uint32_t>(j)};
  for (size_t i = 1; i <= sent.size(); ++i) {
    next[0] = {static_cast<uint32_t>(i), 0};
    for (size_t j = 1; j <= m; ++j) {
      Cell best = {row[j - 1].cost + (sent[i - 1] == received[j - 1] ? 0u : 1u), row[j - 1].start};
      if (row[j].cost + 1 < best.cost) best = {row[j].cost + 1, row[j].start};
      if (next[j - 1].cost + 1 < best.cost) best = {next[j - 1].cost + 1, next[j - 1].start};
      next[j] = best;
    }
    row.swap(next);
  }
  size_t end = 0;
  for (size_t j = 1; j <= m; ++j) {
    if (row[j].cost < row[end].cost) end = j;
  }
  std::printf("sent=%zu received=%zu lead=%u tail=%zu errors=%u\n", sent.size(), m, row[end].start,
              m - end, row[end].cost);
  return 0;
}
