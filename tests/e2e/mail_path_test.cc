// Whole-program runs on parts that went through mail paths: made by the korvex executable,
// transformed by the tools that do it on Linux (iconv, fold, sed, tr, Python's quopri where it is
// installed), laid out as mail delivers them, and decoded: restored byte for byte, the counters
// counting the channel's damage only, the run saying what it undid or why it could not; and the
// mails that s-nail and mutt wrote, saved as part files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoder/decode_harness.h"
#include "e2e/decode_verdict.h"
#include "mailpath/mail_part.h"
#include "support/mail_transforms.h"

namespace korvex::e2e {
namespace {

using decoder::testing::PanelValues;
using decoder::testing::read_panel;
using mailpath::testing::EncodedLineEnd;
using mailpath::testing::quoted_printable_of_line_ends;

bool python_installed() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

// What a gateway or mail client does to a file: a shell filter from standard input to standard
// output, or, where no tool on the system does it, the test's own.
struct Transformation {
  const char* name;
  std::string command;
  std::function<std::string(const std::string&)> filter;
  const char* undone;  // what the run says it undid; empty when it says nothing
};

// `text` through the transformation, run in `dir`.
std::string transform(const Transformation& t, const fs::path& dir, const std::string& text) {
  if (t.command.empty()) return t.filter(text);
  write_file(dir / ".in", text);
  const std::string shell = "cd '" + dir.string() + "' && (" + t.command + ") <.in >.out";
  EXPECT_EQ(std::system(shell.c_str()), 0) << t.command;
  std::string out = read_file(dir / ".out");
  fs::remove(dir / ".in");
  fs::remove(dir / ".out");
  return out;
}

const char* const QUOPRI = "python3 -m quopri";
// Python's encoding keeps the CR LF line ends of the parts; mail clients that encode the CR write
// "=0D" before each line break (mutt with allow_8bit=no) or "=0D=0A" and a soft line break
// (s-nail), every line break of the mail an LF. A line that ends in "=" ends in a soft break.
const std::string CR_BEFORE_LINE_BREAKS =
    std::string(QUOPRI) + " | sed -e '/=\\r$/!s/\\r$/=0D/' -e 's/\\r$//'";
const std::string CR_LF_BEFORE_SOFT_BREAKS =
    std::string(QUOPRI) + " | sed -e '/=\\r$/!s/\\r$/=0D=0A=/' -e 's/\\r$//'";

std::string without_crs(std::string text) {
  std::erase(text, '\r');
  return text;
}

const std::vector<Transformation>& transformations() {
  static const std::vector<Transformation> all = {
      {"AsSent", "cat", {}, ""},
      {"Latin1",
       "iconv -f ISO-8859-1 -t UTF-8",
       {},
       "lines were UTF-8, converted back from Latin-1"},
      // iconv refuses the five bytes that Windows-1252 leaves undefined; gateways convert them to
      // the code points of their values, as the test's own conversion through iconv(3) does.
      {"Windows1252", "", [](const std::string& t) { return support::to_utf8(t, "CP1252"); },
       "lines were UTF-8, converted back from Windows-1252"},
      {"Cp437", "iconv -f CP437 -t UTF-8", {}, "lines were UTF-8, converted back from CP437"},
      {"Cp850", "iconv -f CP850 -t UTF-8", {}, "lines were UTF-8, converted back from CP850"},
      {"QuotedPrintable", python_installed() ? QUOPRI : "", support::quoted_printable,
       "quoted-printable removed"},
      {"ByteOrderMark", "printf '\\357\\273\\277'; cat", {}, "byte-order mark removed"},
      {"QuotedReply", "sed 's/^/> /'", {}, "quote prefix '> ' removed"},
      {"QuotedTwice", "sed 's/^/>> /'", {}, "quote prefix '>> ' removed"},
      {"WrappedAt72", "fold -w 72", {}, "lines joined: wrapped at 72 columns"},
      {"WrappedAt76", "fold -w 76", {}, "lines joined: wrapped at 76 columns"},
      {"WrappedAt78", "fold -w 78", {}, "lines joined: wrapped at 78 columns"},
      {"LineEndsConvertedTwice",
       "sed 's/\\r$/\\r\\r/'",
       {},
       "doubled line ends (CR CR LF) read as one"},
      {"MailHeaderOf35Lines",
       "for i in $(seq 35); do echo \"Received: from relay$i.example.org\"; done; echo; cat",
       {},
       ""},
      {"Windows1252ThenQuotedPrintable", "",
       [](const std::string& t) {
         return support::quoted_printable(support::to_utf8(t, "CP1252"));
       },
       "quoted-printable removed; lines were UTF-8, converted back from Windows-1252"},
      // Wrapped after the conversion: a cut may fall inside a character, and a line of CP437,
      // up to twice its length in UTF-8, may come in three pieces.
      {"Latin1ThenWrappedAt72",
       "iconv -f ISO-8859-1 -t UTF-8 | fold -w 72",
       {},
       "lines were UTF-8, converted back from Latin-1; lines joined: wrapped at 72 columns"},
      {"Cp437ThenWrappedAt76",
       "iconv -f CP437 -t UTF-8 | fold -w 76",
       {},
       "lines were UTF-8, converted back from CP437; lines joined: wrapped at 76 columns"},
      {"Cp437ThenQuotedReply",
       "iconv -f CP437 -t UTF-8 | sed 's/^/> /'",
       {},
       "quote prefix '> ' removed; lines were UTF-8, converted back from CP437"},
      {"QuotedPrintableOfLineEndsBeforeLineBreaks", python_installed() ? CR_BEFORE_LINE_BREAKS : "",
       [](const std::string& t) {
         return quoted_printable_of_line_ends(t, EncodedLineEnd::BEFORE_LINE_BREAK);
       },
       "quoted-printable removed"},
      {"QuotedPrintableOfLineEndsBeforeSoftBreaks",
       python_installed() ? CR_LF_BEFORE_SOFT_BREAKS : "",
       [](const std::string& t) {
         return quoted_printable_of_line_ends(t, EncodedLineEnd::BEFORE_SOFT_BREAK);
       },
       "quoted-printable removed"},
      // s-nail in a Latin-1 terminal converts the text to UTF-8 before the encoding.
      {"Latin1ThenQuotedPrintableOfLineEnds",
       python_installed() ? "iconv -f ISO-8859-1 -t UTF-8 | " + CR_LF_BEFORE_SOFT_BREAKS : "",
       [](const std::string& t) {
         return quoted_printable_of_line_ends(support::to_utf8(t, "ISO-8859-1"),
                                              EncodedLineEnd::BEFORE_SOFT_BREAK);
       },
       "quoted-printable removed; lines were UTF-8, converted back from Latin-1"},
      // A reply that mutt quotes: the CRs dropped, the prefix before each line, then the encoding,
      // whose soft line breaks leave the pieces after the first without the prefix.
      {"QuotedReplyThenQuotedPrintable",
       python_installed() ? std::string("sed -e 's/\\r$//' -e 's/^/> /' | ") + QUOPRI : "",
       [](const std::string& t) {
         return support::quoted_printable(support::quoted(without_crs(t), "> "));
       },
       "quote prefix '> ' removed; quoted-printable removed"},
  };
  return all;
}

// How the parts lie in the directory after the mail.
enum class Layout {
  ONE_PART,               // REPORT.L01
  THREE_PARTS,            // REPORT.L01 to REPORT.L03
  TWO_PARTS_IN_ONE_FILE,  // one mail holding L01 and L02, saved as REPORT.L01; REPORT.L03
  SAVED_BY_MAIL_CLIENTS,  // "REPORT (1).L01", "report.l02.txt", "report - third part.eml"
};

const char* layout_name(Layout layout) {
  switch (layout) {
    case Layout::ONE_PART:
      return "OnePart";
    case Layout::THREE_PARTS:
      return "ThreeParts";
    case Layout::TWO_PARTS_IN_ONE_FILE:
      return "TwoPartsInOneFile";
    case Layout::SAVED_BY_MAIL_CLIENTS:
      return "SavedByMailClients";
  }
  return "?";
}

constexpr std::size_t DATA_SIZE = 30000;  // 417 lines

class MailPathRun : public ::testing::Test {
 protected:
  // REPORT.TXT encoded in parts of `lines_per_part`; returns the parts.
  Sequence encode(int lines_per_part) {
    Rng rng(DATA_SIZE);
    data_ = sample_bytes(rng, DATA_SIZE);
    write_file(source_ / "REPORT.TXT", data_);
    set_mtime(source_ / "REPORT.TXT", sample_time());
    const RunResult run = run_korvex(source_, {"REPORT.TXT", "-s", std::to_string(lines_per_part)});
    EXPECT_EQ(run.code, 0) << run.err;
    return Sequence::load(source_, "REPORT", 'L');
  }

  // The files of the layout, each through the transformation, in the run directory. Returns the
  // lines the run says about names ("'REPORT.L02'  read from  'report.l02.txt'.").
  std::vector<std::string> lay_out(const Sequence& sequence, Layout layout,
                                   const Transformation& t) {
    const std::vector<Part>& parts = sequence.parts();
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> said;
    switch (layout) {
      case Layout::ONE_PART:
      case Layout::THREE_PARTS:
        for (const Part& part : parts) files.emplace_back(part.name, part.bytes());
        break;
      case Layout::TWO_PARTS_IN_ONE_FILE:
        files.emplace_back("REPORT.L01",
                           parts[0].bytes() + "\r\n-- \r\n73 de DL1ABC\r\n\r\n" + parts[1].bytes());
        files.emplace_back("REPORT.L03", parts[2].bytes());
        said.push_back("'REPORT.L02'  read from  'REPORT.L01'.");
        break;
      case Layout::SAVED_BY_MAIL_CLIENTS:
        files.emplace_back("REPORT (1).L01", parts[0].bytes());
        files.emplace_back("report.l02.txt", parts[1].bytes());
        files.emplace_back("report - third part.eml", parts[2].bytes());
        said.push_back("'REPORT.L01'  read from  'REPORT (1).L01'.");
        said.push_back("'REPORT.L02'  read from  'report.l02.txt'.");
        said.push_back("'REPORT.L03'  read from  'report - third part.eml'.");
        break;
    }
    for (const auto& [name, bytes] : files) write_file(run_ / name, transform(t, run_, bytes));
    return said;
  }

  void expect_restored(const RunResult& run, const PanelValues& panel) {
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(read_file(run_ / "REPORT.TXT"), data_);
    EXPECT_EQ(mtime_of(run_ / "REPORT.TXT"), sample_time());
    EXPECT_FALSE(fs::exists(run_ / "REPORT.ERR"));
    EXPECT_EQ(read_panel(run.out), panel) << run.out;
  }

  support::TempDir scratch_;
  fs::path source_ = scratch_.subdirectory("src");
  fs::path run_ = scratch_.subdirectory("run");
  std::string data_;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class TransformationTest : public MailPathRun,
                           public ::testing::WithParamInterface<std::tuple<int, Layout>> {};

// Restored byte for byte with all counters 0; what was undone said once, for the first part
// (the parts after it went the same way); parts read from other files named.
TEST_P(TransformationTest, RestoresTheFileCountingNothing) {
  const Transformation& t = transformations()[static_cast<std::size_t>(std::get<0>(GetParam()))];
  const Layout layout = std::get<1>(GetParam());
  const Sequence parts = encode(layout == Layout::ONE_PART ? 500 : 150);
  ASSERT_EQ(parts.size(), layout == Layout::ONE_PART ? 1u : 3u);
  const std::vector<std::string> said = lay_out(parts, layout, t);

  const RunResult run = run_korvex(run_, {"REPORT"});
  expect_restored(run, PanelValues{});
  const std::string undone = std::string("'REPORT.L01':  ") + t.undone + ".\n";
  EXPECT_EQ(occurrences(run.out, undone), *t.undone != '\0' ? 1u : 0u) << run.out;
  EXPECT_EQ(occurrences(run.out, "':  "), *t.undone != '\0' ? 1u : 0u) << run.out;
  for (const std::string& line : said) EXPECT_EQ(occurrences(run.out, line + "\n"), 1u) << line;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    MailPaths, TransformationTest,
    ::testing::Combine(::testing::Range(0, static_cast<int>(transformations().size())),
                       ::testing::Values(Layout::ONE_PART, Layout::THREE_PARTS,
                                         Layout::TWO_PARTS_IN_ONE_FILE,
                                         Layout::SAVED_BY_MAIL_CLIENTS)),
    [](const auto& info) {
      return std::string(
                 transformations()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
             layout_name(std::get<1>(info.param));
    });

// A browser saves a transfer as "REPORT (1).L01", ... because an older transfer of the same file
// name lies there as REPORT.L01, ...: naming the copy restores it, the older parts under the
// parts' own names passed over as another version without a word; naming the sequence reads the
// parts under their own names, as before.
TEST_F(MailPathRun, ACopySavedBesideAnOlderTransferIsReadWhenNamed) {
  const Sequence parts = encode(150);
  Rng rng(DATA_SIZE + 1);
  const std::string older = sample_bytes(rng, DATA_SIZE);
  write_file(source_ / "REPORT.TXT", older);
  set_mtime(source_ / "REPORT.TXT", sample_time(5));
  ASSERT_EQ(run_korvex(source_, {"--force", "REPORT.TXT", "-s", "150"}).code, 0);
  for (const Part& part : Sequence::load(source_, "REPORT", 'L').parts()) {
    write_file(run_ / part.name, part.bytes());
  }
  for (const Part& part : parts.parts()) {
    write_file(run_ / ("REPORT (1)" + part.name.substr(part.name.find('.'))), part.bytes());
  }

  const RunResult copy = run_korvex(run_, {"REPORT (1).L01"});
  expect_restored(copy, PanelValues{});
  EXPECT_EQ(occurrences(copy.out, "'REPORT.L01'  read from  'REPORT (1).L01'.\n"), 1u) << copy.out;
  EXPECT_EQ(copy.err, "");

  fs::remove(run_ / "REPORT.TXT");
  const RunResult sequence = run_korvex(run_, {"REPORT"});
  EXPECT_EQ(sequence.code, 0) << sequence.out << sequence.err;
  EXPECT_EQ(read_file(run_ / "REPORT.TXT"), older);
}

// Damage of the channel before or after the mail path: counted as the repairs count it on parts
// that arrive as sent, the transformation counting nothing.
struct DamageCase {
  const char* name;
  int transformation;                              // index into transformations()
  std::function<void(std::vector<Part>&)> before;  // on the radio path, before the gateway
  std::function<void(std::string&)> after;         // on the text of REPORT.L02 after it
  PanelValues panel;
};

int transformation_index(const char* name) {
  for (std::size_t k = 0; k < transformations().size(); ++k) {
    if (std::string(transformations()[k].name) == name) return static_cast<int>(k);
  }
  ADD_FAILURE() << "no transformation " << name;
  return 0;
}

PanelValues counted(unsigned PanelValues::*field) {
  PanelValues v;
  v.*field = 1;
  v.total = 1;
  return v;
}

// Line `index` of part `part` with one character lost, one doubled, or bits altered.
void lose(std::vector<Part>& parts, std::size_t part, std::size_t index, std::size_t column) {
  apply_hit(parts[part].lines[index], {.kind = CharDamage::LOST, .column = column});
}
void double_char(std::vector<Part>& parts, std::size_t part, std::size_t index,
                 std::size_t column) {
  apply_hit(parts[part].lines[index], {.kind = CharDamage::DOUBLED, .column = column});
}
void alter(std::vector<Part>& parts, std::size_t part, std::size_t index, std::size_t column) {
  apply_hit(parts[part].lines[index],
            {.kind = CharDamage::ALTERED, .column = column, .value = 0x41});
}

// The first byte below 0x80 in line `line` of `text` (lines counted from 0), from column 8 on.
std::size_t ascii_byte_in_line(const std::string& text, int line) {
  std::size_t at = 0;
  for (int k = 0; k < line; ++k) at = text.find('\n', at) + 1;
  for (at += 8; static_cast<unsigned char>(text[at]) >= 0x80; ++at) {
  }
  return at;
}

const DamageCase DAMAGE_CASES[] = {
    {"Latin1LostCharacter",
     transformation_index("Latin1"),
     [](auto& parts) { lose(parts, 1, 5, 30); },
     {},
     counted(&PanelValues::missing)},
    {"Cp437DoubledCharacter",
     transformation_index("Cp437"),
     [](auto& parts) { double_char(parts, 0, 9, 44); },
     {},
     counted(&PanelValues::duplicate)},
    {"Windows1252AlteredBits",
     transformation_index("Windows1252"),
     [](auto& parts) { alter(parts, 2, 3, 20); },
     {},
     counted(&PanelValues::corrected)},
    {"QuotedPrintableRepeatedLine",
     transformation_index("QuotedPrintable"),
     [](auto& parts) { parts[1].lines.insert(parts[1].lines.begin() + 8, parts[1].lines[7]); },
     {},
     counted(&PanelValues::repetitions)},
    {"QuotedReplyAlteredBits",
     transformation_index("QuotedReply"),
     [](auto& parts) { alter(parts, 0, 40, 70); },
     {},
     counted(&PanelValues::corrected)},
    {"WrappedAt72LostCharacter",
     transformation_index("WrappedAt72"),
     [](auto& parts) { lose(parts, 1, 12, 75); },
     {},
     counted(&PanelValues::missing)},
    {"WrappedAt78DoubledCharacter",
     transformation_index("WrappedAt78"),
     [](auto& parts) { double_char(parts, 2, 7, 3); },
     {},
     counted(&PanelValues::duplicate)},
    // After the gateway: a character of the converted text lost, where it stands for itself.
    {"Latin1LostAfterConversion",
     transformation_index("Latin1"),
     {},
     [](std::string& text) { text.erase(ascii_byte_in_line(text, 20), 1); },
     counted(&PanelValues::missing)},
    // A piece of a wrapped line lost a character: the joined line is one short and repaired.
    {"WrappedAt72LostInTheSecondPiece",
     transformation_index("WrappedAt72"),
     {},
     [](std::string& text) {
       std::size_t at = 0;
       for (int k = 0; k < 2 * 10 + 1; ++k) at = text.find('\n', at) + 1;  // the piece of line 10
       text.erase(at + 2, 1);
     },
     counted(&PanelValues::missing)},
    {"QuotedPrintableOfLineEndsBeforeSoftBreaksLostCharacter",
     transformation_index("QuotedPrintableOfLineEndsBeforeSoftBreaks"),
     [](auto& parts) { lose(parts, 1, 5, 30); },
     {},
     counted(&PanelValues::missing)},
    {"QuotedPrintableOfLineEndsBeforeLineBreaksDoubledCharacter",
     transformation_index("QuotedPrintableOfLineEndsBeforeLineBreaks"),
     [](auto& parts) { double_char(parts, 0, 9, 44); },
     {},
     counted(&PanelValues::duplicate)},
    {"QuotedPrintableEscapeDamaged",
     transformation_index("QuotedPrintable"),
     {},
     [](std::string& text) {
       const std::size_t at = text.find('=', text.find('\n', 2000));
       text[at + 1] = text[at + 1] == 'A' ? 'B' : 'A';  // another byte: a bit error
     },
     counted(&PanelValues::corrected)},
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class DamagedMailPathTest : public MailPathRun, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMailPathTest, CountsTheChannelsDamageOnly) {
  const DamageCase& c = GetParam();
  const Transformation& t = transformations()[static_cast<std::size_t>(c.transformation)];
  Sequence parts = encode(150);
  ASSERT_EQ(parts.size(), 3u);
  if (c.before) c.before(parts.parts());
  for (const Part& part : parts.parts()) {
    std::string text = transform(t, run_, part.bytes());
    if (c.after && part.name == "REPORT.L02") c.after(text);
    write_file(run_ / part.name, text);
  }
  const RunResult run = run_korvex(run_, {"REPORT.L01"});
  expect_restored(run, c.panel);
  EXPECT_NE(run.out.find(std::string("'REPORT.L01':  ") + t.undone + ".\n"), std::string::npos)
      << run.out;
}

INSTANTIATE_TEST_SUITE_P(MailPaths, DamagedMailPathTest, ::testing::ValuesIn(DAMAGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// What cannot be undone costs the parts their headers: the run names the cause and what to do,
// and restores nothing. It ends with exit code 6, or, where a header's characters all lay below
// 80 hexadecimal (the lead group is rebuilt from the text), with the request for the whole file.
struct FaultCase {
  const char* name;
  const char* command;
  const char* cause;
};

const FaultCase FAULT_CASES[] = {
    {"EighthBitCleared", "tr '\\200-\\377' '\\000-\\177'",
     "'REPORT.L01':  the 8th bit of every character was cleared on the way: the parts need an "
     "8-bit path; send them as an attachment or set the terminal program to 8 bit. \a \n"},
    {"Utf8OfAnotherCharacterSet", "iconv -f KOI8-R -t UTF-8",
     "'REPORT.L01':  the lines were converted to UTF-8 from a character set other than Latin-1, "
     "Windows-1252, CP437 and CP850: save the mail in its own character set, or send the parts "
     "as an attachment. \a \n"},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class PathFaultTest : public MailPathRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PathFaultTest, EndsWithExitSixNamingTheCause) {
  const FaultCase& c = GetParam();
  const Sequence parts = encode(150);
  const Transformation t{c.name, c.command, {}, ""};
  for (const Part& part : parts.parts())
    write_file(run_ / part.name, transform(t, run_, part.bytes()));
  const RunResult run = run_korvex(run_, {"REPORT.L01"});
  EXPECT_FALSE(fs::exists(run_ / "REPORT.TXT"));
  if (run.code == 6) {
    EXPECT_EQ(run.err, std::string("No valid header found within first 20 lines of file  "
                                   "'REPORT.L01' \a \n") +
                           c.cause +
                           "No other file of the transfer gives the header of  'REPORT.L01':  "
                           "nothing could be decoded.\nSave the parts again as they arrived "
                           "(plain text, 8 bit), then decode again.\n");
    EXPECT_FALSE(fs::exists(run_ / "REPORT.ERR"));
    return;
  }
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  // Said for each part whose header did not survive (which ones, the creation stamp decides).
  const std::string cause = std::string(c.cause).substr(std::strlen("'REPORT.L01'"));
  EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Catastrophic error, no line could be decoded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(MailPaths, PathFaultTest, ::testing::ValuesIn(FAULT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The mails in tests/mailpath/fixtures (README.md there says how s-nail and mutt wrote each),
// each with both parts of FIELD.TXT, and what the run says it undid.
struct ClientMail {
  const char* file;
  const char* undone;
};

const ClientMail CLIENT_MAILS[] = {
    {"snail_attached.eml", "quoted-printable removed"},
    {"snail_attached_utf8.eml",
     "quoted-printable removed; lines were UTF-8, converted back from Latin-1"},
    {"snail_inline.eml", "quoted-printable removed; lines were UTF-8, converted back from Latin-1"},
    {"mutt_attached.eml", "quoted-printable removed"},
    {"mutt_attached_utf8.eml",
     "quoted-printable removed; lines were UTF-8, converted back from Latin-1"},
    {"mutt_inline.eml", "quoted-printable removed"},
    {"mutt_reply.eml", "quote prefix '> ' removed; quoted-printable removed"},
};

void PrintTo(const ClientMail& c, std::ostream* out) { *out << c.file; }

const fs::path CLIENT_FIXTURES = fs::path(KORVEX_SOURCE_DIR) / "tests" / "mailpath" / "fixtures";

class MailClientTest : public ::testing::TestWithParam<std::tuple<ClientMail, bool>> {};

// The mail saved whole as FIELD.L01, or past its mail header: FIELD.TXT restored byte for byte
// from the one file with all counters 0, what was undone said once, the second part read from it.
TEST_P(MailClientTest, RestoresBothPartsFromTheSavedMail) {
  const auto& [mail, past_header] = GetParam();
  const std::string text = read_file((CLIENT_FIXTURES / mail.file).string());
  ASSERT_FALSE(text.empty()) << CLIENT_FIXTURES / mail.file;
  support::TempDir run;
  write_file(run.file("FIELD.L01"), past_header ? text.substr(text.find("\n\n") + 2) : text);

  const RunResult result = run_korvex(run.path(), {"FIELD.L01"});
  EXPECT_EQ(result.code, 0) << result.out << result.err;
  EXPECT_EQ(read_file(run.file("FIELD.TXT")), read_file((CLIENT_FIXTURES / "FIELD.TXT").string()));
  EXPECT_EQ(read_panel(result.out), PanelValues{}) << result.out;
  EXPECT_EQ(occurrences(result.out, std::string("'FIELD.L01':  ") + mail.undone + ".\n"), 1u)
      << result.out;
  EXPECT_EQ(occurrences(result.out, "'FIELD.L02'  read from  'FIELD.L01'.\n"), 1u) << result.out;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(MailClients, MailClientTest,
                         ::testing::Combine(::testing::ValuesIn(CLIENT_MAILS), ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).file;
                           name = name.substr(0, name.find('.'));
                           return name + (std::get<1>(info.param) ? "PastItsHeader" : "Whole");
                         });

}  // namespace
}  // namespace korvex::e2e
