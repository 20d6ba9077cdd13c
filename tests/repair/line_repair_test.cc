// The repair of a raw line by its length, and of what landed in front of it: the line found at
// the end or the start of a longer one, and a text line's lead group given back by its place.
#include "repair/line_repair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/line_format.h"
#include "repair/counters.h"
#include "repair/table_file.h"
#include "repair_fixtures.h"

namespace korvex::repair::testing {
namespace {

constexpr std::uint16_t REQUEST_LINE = 2;

const Line HEADER = text_line(codec::HEADER_SEQUENCE, " KORVEX102 REPORT.TXT   5A6B7C8D   14401");
const Line REQUEST = text_line(REQUEST_LINE, "00000300000031000004100000410");
const Line DATA = data_line(17, [](int i) { return i * 7; });

// `raw` (with its "\n") in a buffer the repairs may work in, and its length.
struct Raw {
  explicit Raw(const std::string& text) : length(static_cast<int>(text.size())) {
    std::memcpy(bytes, text.data(), text.size());
  }
  std::uint8_t bytes[codec::LINE_BUFFER_SIZE + 200] = {};
  int length;
  std::string line() const {
    return std::string(reinterpret_cast<const char*>(bytes), codec::LINE_LENGTH);
  }
};

class NoTable final : public TableFileSource {
 public:
  std::optional<TableFault> read(std::span<std::uint8_t>) override { return TableFault::NOT_FOUND; }
  void unusable(TableFault) override {}
};

TEST(LineFoundWhereItIs, BehindTextOrBeforeIt) {
  const std::string sent = text_of(DATA);
  Raw behind("ENTER = continue, A = Abort, N = Next, C = remove paging -->" + sent);
  ASSERT_TRUE(take_line_at_end(behind.bytes, behind.length));
  EXPECT_EQ(behind.line(), sent);

  Raw before(sent.substr(0, codec::NEWLINE_COLUMN) + "\x8e~\n");
  ASSERT_TRUE(take_line_at_start(before.bytes, before.length));
  EXPECT_EQ(before.line(), sent);

  // A longer line whose end and start are no line: nothing changes.
  Raw neither(std::string(100, 'x') + "\n");
  EXPECT_FALSE(take_line_at_end(neither.bytes, neither.length));
  EXPECT_FALSE(take_line_at_start(neither.bytes, neither.length));
}

// The noise a modem prints while it locks onto the carrier lands on the first characters of a
// message: its header's lead group, garbled, lost or behind junk.
TEST(TextLeadRebuilt, FromTheSequenceValueItsPlaceGives) {
  const std::string header = text_of(HEADER);
  for (const std::string& raw : {"{\xd3" + header.substr(2), header.substr(2),
                                 "~~~~" + header.substr(3), header.substr(codec::PAYLOAD_COLUMN)}) {
    Raw line(raw);
    ASSERT_TRUE(rebuild_text_lead(line.bytes, line.length, codec::HEADER_SEQUENCE)) << raw;
    EXPECT_EQ(line.line(), header);
  }
  const std::string request = text_of(REQUEST);
  Raw garbled("\x81\x82" + request.substr(2));
  EXPECT_TRUE(rebuild_text_lead(garbled.bytes, garbled.length, REQUEST_LINE));
  EXPECT_EQ(garbled.line(), request);

  // Another place's value, a damaged text or a data line: the check characters refuse them.
  Raw elsewhere(request.substr(2));
  EXPECT_FALSE(rebuild_text_lead(elsewhere.bytes, elsewhere.length, REQUEST_LINE + 1));
  std::string damaged = header;
  damaged[30] ^= 0x04;
  Raw text(damaged.substr(2));
  EXPECT_FALSE(rebuild_text_lead(text.bytes, text.length, codec::HEADER_SEQUENCE));
  Raw data(text_of(DATA).substr(2));
  EXPECT_FALSE(rebuild_text_lead(data.bytes, data.length, 17));
  Raw short_line(header.substr(codec::PAYLOAD_COLUMN + 1));
  EXPECT_FALSE(rebuild_text_lead(short_line.bytes, short_line.length, codec::HEADER_SEQUENCE));
}

// Each length meets its repair; a length nothing explains counts a "Line Corruption", unless
// only tried.
TEST(RepairLine, ByItsLength) {
  Counters counters;
  BitTable table;
  NoTable no_table;
  RepairContext context{counters, table, no_table};
  const std::string sent = text_of(DATA);
  struct Case {
    std::string raw;
    LineState state;
  } cases[] = {
      {sent, LineState::CHECKED},
      {sent.substr(0, codec::CONTENT_COLUMNS) + "\n", LineState::UNCHECKED},
      {sent.substr(0, 40) + sent.substr(41), LineState::CHECKED},        // a character lost
      {sent.substr(0, 40) + "q" + sent.substr(40), LineState::CHECKED},  // one added
      {"junk" + sent, LineState::CHECKED},                               // text before it
      {std::string(codec::NEWLINE_COLUMN, 'x') + "\n", LineState::FAILED},
      {std::string(60, 'x') + "\n", LineState::UNUSABLE},
  };
  for (const Case& c : cases) {
    Raw line(c.raw);
    EXPECT_EQ(repair_line(line.bytes, line.length, context), c.state) << c.raw;
    if (c.state == LineState::CHECKED) {
      EXPECT_EQ(line.line(), sent);
    }
  }
  EXPECT_EQ(counters.values[static_cast<int>(Counter::LINE_CORRUPTIONS)], 1);
  Raw unusable(std::string(60, 'x') + "\n");
  EXPECT_EQ(try_repair_line(unusable.bytes, unusable.length, context), LineState::UNUSABLE);
  EXPECT_EQ(counters.values[static_cast<int>(Counter::LINE_CORRUPTIONS)], 1);
}

}  // namespace
}  // namespace korvex::repair::testing
