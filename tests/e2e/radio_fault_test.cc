// The faults of real radio links and mailboxes, one in a part file at a time, decoded by the
// program: a software modem's noise before a message (on its header) or its garbled start, a
// BBS pager's prompt glued in front of a line, a lost line feed, a lost check character, a check
// character altered into CR. Each costs nothing: the file is restored in one pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/line_format.h"
#include "e2e/decode_verdict.h"

namespace korvex::e2e {
namespace {

constexpr const char* PAGER_PROMPT = "ENTER = continue, A = Abort, N = Next, C = remove paging -->";

struct RadioFault {
  const char* name;
  std::function<void(Sample&)> damage;
};

void PrintTo(const RadioFault& fault, std::ostream* out) { *out << fault.name; }

// Line `index` of part `part` (0: the header).
std::string& line(Sample& s, int part, int index) {
  return s.parts.part(part).lines.at(static_cast<std::size_t>(index));
}

// Joins line `index` of part `part` to the next, as a lost line feed does; `instead` is what
// stands in its place.
void lose_line_feed(Sample& s, int part, int index, const std::string& instead) {
  std::vector<std::string>& lines = s.parts.part(part).lines;
  lines[index].pop_back();
  lines[index] += instead + lines[index + 1];
  lines.erase(lines.begin() + index + 1);
  auto& numbers = s.parts.part(part).numbers;
  numbers.erase(numbers.begin() + index + 1);
}

const RadioFault FAULTS[] = {
    {"ModemNoiseBeforeTheFirstHeader", [](Sample& s) { line(s, 0, 0).insert(0, "\x8f{~"); }},
    {"ModemNoiseBeforeEveryHeader",
     [](Sample& s) {
       for (Part& part : s.parts.parts()) part.lines[0].insert(0, "K\xd3");
     }},
    // The modem locks onto the carrier in the middle of the first characters: the header's lead
    // group garbled, a line end among the noise.
    {"HeaderLeadGroupGarbled",
     [](Sample& s) {
       std::string& header = line(s, 0, 0);
       header = "{\xd3\n" + header.substr(2);
     }},
    {"PagerPromptBeforeADataLine", [](Sample& s) { line(s, 1, 12).insert(0, PAGER_PROMPT); }},
    {"PagerPromptBeforeAHeader", [](Sample& s) { line(s, 2, 0).insert(0, PAGER_PROMPT); }},
    {"LostLineFeedTheCarriageReturnStayed", [](Sample& s) { lose_line_feed(s, 0, 7, "\r"); }},
    {"LineFeedAlteredTheCarriageReturnStayed", [](Sample& s) { lose_line_feed(s, 1, 3, "\rk"); }},
    {"LostCheckCharacter", [](Sample& s) { line(s, 0, 20).erase(codec::CHECK_COLUMN + 1, 1); }},
    {"LostCheckCharacterOfTheHeader",
     [](Sample& s) { line(s, 0, 0).erase(codec::CHECK_COLUMN, 1); }},
    {"LastCheckCharacterAlteredIntoCarriageReturn",
     [](Sample& s) { line(s, 1, 30)[codec::NEWLINE_COLUMN - 1] = '\r'; }},
    {"HeaderCheckCharacterAlteredIntoCarriageReturn",
     [](Sample& s) { line(s, 0, 0)[codec::NEWLINE_COLUMN - 1] = '\r'; }},
};

class RadioFaultTest : public ::testing::TestWithParam<RadioFault> {};

TEST_P(RadioFaultTest, CostsNothing) {
  support::TempDir scratch;
  Rng rng(20270103);
  Sample sample = encode_sample(scratch.subdirectory("src"), rng, 9000, 50);
  ASSERT_GE(sample.parts.size(), 3u);
  GetParam().damage(sample);
  const fs::path dir = scratch.fresh_subdirectory("run");
  sample.parts.write(dir);
  std::string detail;
  EXPECT_EQ(decode_and_judge(dir, sample.data, RunMode::IN_PROCESS, detail), Outcome::RESTORED)
      << detail;
}

INSTANTIATE_TEST_SUITE_P(Links, RadioFaultTest, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::e2e
