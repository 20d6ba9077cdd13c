// Opening a part file through its mail path: a file as sent is read from the disk as it is, past
// a byte-order mark; a transformed one, longer than the sample, is undone whole into memory; the
// mails that s-nail and mutt wrote give the lines of the parts they carry.
#include "mailpath/path_undoer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// The mails of fixtures/ (README.md there says how each was made), each with both parts of
// FIELD.TXT, and the mail path that their lines went through.
struct ClientMail {
  const char* file;
  MailPath path;
};

MailPath quoted_printable_path(std::optional<CharSet> set = std::nullopt,
                               const char* quote_prefix = "") {
  MailPath path;
  path.quoted_printable = true;
  path.char_set = set;
  path.quote_prefix = quote_prefix;
  return path;
}

const ClientMail CLIENT_MAILS[] = {
    {"snail_attached.eml", quoted_printable_path()},
    {"snail_attached_utf8.eml", quoted_printable_path(CharSet::LATIN_1)},
    {"snail_inline.eml", quoted_printable_path(CharSet::LATIN_1)},
    {"mutt_attached.eml", quoted_printable_path()},
    {"mutt_attached_utf8.eml", quoted_printable_path(CharSet::LATIN_1)},
    {"mutt_inline.eml", quoted_printable_path()},
    {"mutt_reply.eml", quoted_printable_path(std::nullopt, "> ")},
};

const std::string FIXTURES = KORVEX_SOURCE_DIR "/tests/mailpath/fixtures/";

// Quoted-printable that encodes the line end ("=0D" before each line break, "=0D=0A" and a soft
// line break) in real mails, whole and past their mail header: both parts' lines come back, in
// order, amid the lines of the mail.
TEST(PathUndoer, TheMailsOfMailClientsGiveThePartsLines) {
  const std::vector<std::string> parts[] = {lines_read(support::read_file(FIXTURES + "FIELD.L01")),
                                            lines_read(support::read_file(FIXTURES + "FIELD.L02"))};
  ASSERT_FALSE(parts[0].empty()) << "no fixtures in " << FIXTURES;
  for (const ClientMail& mail : CLIENT_MAILS) {
    const std::string text = support::read_file(FIXTURES + mail.file);
    ASSERT_FALSE(text.empty()) << mail.file;
    for (const bool past_header : {false, true}) {
      const std::string file = past_header ? text.substr(text.find("\n\n") + 2) : text;
      const Opened opened = open_text(file, 8192);
      const std::string name = std::string(mail.file) + (past_header ? " past its header" : "");
      EXPECT_EQ(opened.outcome.path, mail.path)
          << name << ": " << describe_undone(opened.outcome.path);
      auto from = opened.lines.begin();
      for (const std::vector<std::string>& part : parts) {
        from = std::search(from, opened.lines.end(), part.begin(), part.end());
        ASSERT_NE(from, opened.lines.end()) << name << ": part " << &part - parts + 1;
        from += static_cast<long>(part.size());
      }
    }
  }
}

}  // namespace
}  // namespace korvex::mailpath
