// Opening a part file through its mail path: a file as sent is read from the disk as it is, past
// a byte-order mark; a transformed one, longer than the sample, is undone whole into memory.
#include "mailpath/path_undoer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailpath/mail_part.h"
#include "support/mail_transforms.h"
#include "support/temp_dir.h"

namespace korvex::mailpath {
namespace {

using testing::lines_read;
using testing::part_text;

std::vector<std::string> lines_of(platform::LineReader& reader) {
  std::vector<std::string> lines;
  std::uint8_t line[256];
  for (int length; (length = reader.read_line(line, sizeof line)) > 0;) {
    lines.emplace_back(reinterpret_cast<const char*>(line), static_cast<std::size_t>(length) - 1);
  }
  return lines;
}

struct Opened {
  PathOutcome outcome;
  std::vector<std::string> lines;
};

Opened open_text(const std::string& text, std::size_t buffer_size) {
  support::TempDir dir;
  auto reader = platform::LineReader::open(dir.write("REPORT.L01", text), buffer_size);
  EXPECT_TRUE(reader.has_value());
  PathUndoer undoer;
  Opened opened;
  opened.outcome = undoer.open(*reader);
  EXPECT_EQ(reader->path(), dir.file("REPORT.L01"));
  opened.lines = lines_of(*reader);
  return opened;
}

TEST(PathUndoer, AFileAsSentIsReadAsItIsPastAByteOrderMark) {
  const std::string text = part_text(200, 200);
  for (std::size_t buffer_size : {512, 8192}) {
    const Opened plain = open_text(text, buffer_size);
    EXPECT_EQ(plain.outcome.path, MailPath{});
    EXPECT_EQ(plain.lines, lines_read(text));
    const Opened marked = open_text(support::with_byte_order_mark(text), buffer_size);
    EXPECT_TRUE(marked.outcome.path.byte_order_mark);
    EXPECT_FALSE(marked.outcome.path.rewrites_lines());
    EXPECT_EQ(marked.lines, lines_read(text));
    const Opened doubled = open_text(support::with_doubled_line_ends(text), buffer_size);
    EXPECT_TRUE(doubled.outcome.path.doubled_line_ends);
    EXPECT_EQ(doubled.lines, lines_read(text));
  }
}

// Some 40 KB of quoted-printable UTF-8, beyond the sample: every line comes back.
TEST(PathUndoer, ATransformedFileIsUndoneWhole) {
  const std::string text = part_text(200, 200);
  const std::string sent = support::quoted_printable(support::to_utf8(text, "CP437"));
  ASSERT_GT(sent.size(), SAMPLE_BYTES);
  for (std::size_t buffer_size : {512, 8192}) {
    const Opened opened = open_text(sent, buffer_size);
    EXPECT_TRUE(opened.outcome.path.quoted_printable);
    EXPECT_EQ(opened.outcome.path.char_set, CharSet::CP437);
    EXPECT_EQ(opened.lines, lines_read(text));
  }
}

}  // namespace
}  // namespace korvex::mailpath
