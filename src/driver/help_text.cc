// Banner, usage screen, help pages and option list, printed from the same table that the start-up
// check reads, so that the check covers exactly what the user sees.
#include "driver/help_text.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

#include "codec/line_check.h"
#include "parts/header_line.h"
#include "parts/version.h"
#include "recovery/manifest.h"

namespace korvex::driver {

namespace {

using platform::BoxChar;

// Counts columns, not bytes. It sizes the edges in print_box_edge and is what the static_assert
// below holds both text lines to; with the two vertical lines the banner is 79 columns wide.
constexpr int BOX_INNER_WIDTH = 77;

// The texts of `pieces` one after the other, at compile time; `size` is their total length.
template <std::size_t size>
constexpr std::array<char, size> joined(std::initializer_list<std::string_view> pieces) {
  // The braces fill the array with zeros. If `size` were larger than the total, zero bytes would
  // stay at the end of the text; if it were smaller, the write below would leave the array, which
  // ends the compilation when the result is a constexpr value.
  std::array<char, size> text{};
  std::size_t n = 0;
  for (std::string_view piece : pieces) {
    for (char c : piece) text[n++] = c;
  }
  return text;
}

// The banner's two text lines, each 77 columns between the vertical lines. The first names the
// version, which the start-up check covers with the rest.
constexpr std::string_view BANNER_TITLE_HEAD = "     KORVEX ";
// The five blanks at the end are padding up to the right edge. The head has 12 characters and this
// tail 61, which leaves 4 for the version: 12 + 4 + 61 = 77. A version of another length needs
// more or fewer blanks here.
constexpr std::string_view BANNER_TITLE_TAIL =
    " - Line Check Encoding/Decoding with Error Detection and     ";
// A named array, because a string_view owns nothing: the joined characters need storage that lasts
// as long as BANNER_TITLE points to them. The length is a template argument, so it is added up
// from the same three pieces that are joined.
constexpr auto BANNER_TITLE_TEXT =
    joined<BANNER_TITLE_HEAD.size() + parts::VERSION.size() + BANNER_TITLE_TAIL.size()>(
        {BANNER_TITLE_HEAD, parts::VERSION, BANNER_TITLE_TAIL});
// The size is given explicitly because the array has no terminating zero to measure by.
constexpr std::string_view BANNER_TITLE{BANNER_TITLE_TEXT.data(), BANNER_TITLE_TEXT.size()};
constexpr std::string_view BANNER_SUBTITLE =
    "  Correction of all One-Byte-Errors                                          ";
// print_box_line neither pads nor cuts, so a line of any other length would push the right edge
// out of place. size() counts bytes, which equals columns only while both texts stay plain ASCII.
static_assert(BANNER_TITLE.size() == BOX_INNER_WIDTH && BANNER_SUBTITLE.size() == BOX_INNER_WIDTH);

// The usage screen, cut where the two single-line corners stand.
constexpr std::string_view USAGE_HEAD =
    " Usage: korvex [options] FILE [options]\n"
    "        korvex filename[.L01]  ";
constexpr std::string_view USAGE_MIDDLE =
    ": [recombine,] decode, [correct,] & generate\n"
    "        korvex filename.C01    ";
constexpr std::string_view USAGE_TAIL =
    "       filename.ERR  in case of errors\n"
    "        korvex filename.C01 -m  : merge filename.L01 and filename.C01,\n"
    "                                  result: filename.L00 [& filename.ERR]\n"
    "        korvex filename.ERR     : process correction request\n"
    "        korvex filename.ext     : encode into parts of 200 lines max.\n"
    " Options, before or after the file name:\n"
    "   -s nnn, --lines nnn   : nnn lines per part if <> 200 (10..8192)\n"
    "   --part-bytes nnn      : the most lines per part that files of nnn bytes hold\n"
    "   -r nn, --recovery nn  : recovery files filename.R01, ... too (nn %, 1..50)\n"
    "   -m                    : merge (with filename.C01 only)\n"
    "   -f, --force           : overwrite existing files without asking\n"
    "   -q, --quiet           : no banner, statistics panel or progress\n"
    "   -V, --version         : the version     -h, --help : help pages, option list\n"
    "path, if specified, will only be applied to 'filename.ext'. All other files\n"
    "are supposed to reside/will be generated in the currently active directory.\n"
    "For additional help information enter\t'korvex -h'\n";

// Has no line break, so the cursor stays on the prompt's line and show_help can wipe it there.
constexpr std::string_view HELP_PROMPT = "  - Hit any key to continue -";

// The bytes of a part file that the option list and the help pages state: a line and its CR LF,
// header and trailer, the end lines, and the manifest lines that a recovery file has more.
static_assert(parts::DISK_LINE_BYTES == 81 && parts::END_LINES_DISK_BYTES == 18);
static_assert(parts::part_file_bytes(200) == 16'380);
static_assert(parts::part_file_bytes(0, recovery::RECOVERY_FILE_EXTRA_LINES) -
                  parts::part_file_bytes(0) ==
              324);

// The answer to "--help": what a user of a script or a pipe needs, on standard output.
constexpr std::string_view OPTION_LIST =
    "Usage: korvex [options] FILE [options]\n"
    "       korvex -h | --help | -V\n"
    "\n"
    "Encodes FILE into part files of line-checked text for packet-radio mailboxes,\n"
    "or decodes part files back into their file. The extension of FILE chooses:\n"
    "  NAME.L01 or NAME  decode NAME.L01, NAME.L02, ... (and NAME.C01, ... if there)\n"
    "  NAME.C01          decode NAME.C01, ... and NAME.L01, ... side by side\n"
    "  NAME.ERR          answer the request with correction files NAME.C01, ...\n"
    "  any other         encode FILE into NAME.L01, NAME.L02, ...\n"
    "\n"
    "Options count before and after FILE, in any order, in either case:\n"
    "  -s NNN, --lines NNN   NNN data lines per part file, 10 to 8192 (default 200)\n"
    "  --part-bytes BYTES    the most lines per part whose part files (with -r also\n"
    "                        the recovery files) have at most BYTES bytes\n"
    "  -r NN, --recovery NN  also write recovery files NAME.R01, ..., which restore\n"
    "                        lost lines without a request: NN percent of the data\n"
    "                        lines more, 1 to 50 (default none)\n"
    "  -m                    with NAME.C01: merge both sources into NAME.L00\n"
    "  -f, --force           overwrite existing files without asking\n"
    "  -q, --quiet           no banner, statistics panel or progress; messages and\n"
    "                        the job's result are still shown\n"
    "  -h                    the five help pages; q at a page's prompt quits\n"
    "  --help                this text\n"
    "  -V, --version         the version\n"
    "  --                    ends the options: the next word is FILE\n"
    "A value may also be attached (-s50, -r10) or follow \"=\" (-s=50, --lines=50).\n"
    "\n"
    "A full part file of N lines is 81 x (N + 2) + 18 bytes with CR LF (16,380 bytes\n"
    "for the default 200), a recovery file 4 lines (324 bytes) more.\n"
    "\n"
    "Only FILE may name a directory, and only the file to encode or the data file\n"
    "of a request is read there; every other file is read and written in the\n"
    "current directory.\n"
    "Exit status: 0 done; 1 lines missing (a request file was written) or a value\n"
    "out of range; 18 a mistake in the command line; others: see korvex(1).\n";

constexpr std::array<std::string_view, HELP_PAGE_COUNT> HELP_PAGES = {
    "   Line Check Encoding/Decoding with Error Detection and Correction\n"
    "                         of all One-Byte Errors\n"
    "\n"
    "Every line carries a 13-bit CRC combined with a 13-bit sequence number, and\n"
    "22 bits more for the correction of all errors in a single byte of the line:\n"
    "   - any number of wrong bits in one byte,\n"
    "   - one lost byte,\n"
    "   - one duplicate byte,\n"
    "   - one added random character.\n"
    "All lines of encoded files and of request files are protected alike. Each\n"
    "line is tested for its length, its errors and its position in the sequence.\n"
    "\n"
    "Gaps of up to 573 K bytes can be located; the file size is limited to\n"
    "9,999,999 bytes at present. Repeated stretches of up to 2304 bytes are\n"
    "detected and removed.\n"
    "\n",

    "Program execution is controlled by the extension name, the following of\n"
    "which are reserved:\n"
    "\n"
    "   L01, L02, ... Lhh    encoded files (hh: a two-digit hexadecimal number)\n"
    "   C01, C02, ... Chh    correction files\n"
    "   ERR, E00, ... Ehh    correction request files\n"
    "   L00, C00             temporary and merge files\n"
    "\n"
    "Encoded files and correction files have the same format. A damaged\n"
    "sequence may therefore be given the extensions \".C*\" instead of \".L*\":\n"
    "\n"
    "   Linux:    for f in filename.L*; do mv -- \"$f\" \"${f%.L*}.C${f##*.L}\"; done\n"
    "   Windows:  ren filename.L* filename.C*\n"
    "\n"
    "Put another sequence \".L*\" of the same file, obtained from a different\n"
    "source, beside it; then\n"
    "\n"
    "   KORVEX  filename.C01\n"
    "\n"
    "rebuilds the file from the two sources.\n"
    "\n",

    "If the errors of the two sources do not overlap, decoding succeeds.\n"
    "Otherwise\n"
    "\n"
    "   KORVEX  filename.C01  -m\n"
    "\n"
    "replaces both sequences by the best of the two, \"filename.L00\", with a new\n"
    "\"filename.ERR\". Sending the request file to the originator is recommended.\n"
    "\n"
    "Decoding stops after a limit of 100 errors. Two consecutive valid lines start\n"
    "a new line sequence. File dates and encoding dates and times are preserved,\n"
    "and they are verified when correction files are used. A request file is\n"
    "processed only if it decodes without any error.\n"
    "\n",

    "Options, before or after the file name, in any order, in either case:\n"
    "\n"
    "   -s nnn, --lines nnn    nnn data lines per part file, 10 to 8192 (200)\n"
    "   --part-bytes nnn       the most lines per part whose part files (with -r\n"
    "                          also the recovery files) have at most nnn bytes\n"
    "   -r nn, --recovery nn   also recovery files filename.R01, ...: nn percent\n"
    "                          more lines, 1 to 50, which restore lost lines\n"
    "                          without a request\n"
    "   -m                     with filename.C01: merge both sources\n"
    "   -f, --force            overwrite existing files without asking\n"
    "   -q, --quiet            no banner, statistics panel or progress\n"
    "   -V, --version          the version\n"
    "   -h                     these pages\n"
    "   --help                 the option list, on standard output\n"
    "   --                     ends the options: a file name that begins with \"-\"\n"
    "                          may follow\n"
    "\n"
    "A value may also be attached (-s50, -r10) or follow \"=\" (--lines=50).\n"
    "A full part file of nnn lines has 81 x (nnn + 2) + 18 bytes with CR LF\n"
    "(16,380 for 200 lines), a recovery file 324 bytes more.\n"
    "\n",

    "Temporary Restrictions:\n"
    "\n"
    "The format would allow files of up to 150 M bytes, but this version takes\n"
    "files of at most 9,999,999 bytes; files of 10,000,000 bytes or more are\n"
    "refused.\n"
    "\n"
    "Full error recovery works for encoded files (types \".Lxx\" and \".Cxx\") but\n"
    "not for request files (types \".Exx\" and \".ERR\").\n"
    "\n"
    "Terms of use\n"
    "\n"
    "KORVEX and its table file KORVEX.OVL may be used, copied and passed on\n"
    "freely, for any purpose and without charge.\n"
    "\n"
    "Disclaimer\n"
    "\n"
    "The program and the table file are provided as they are, without warranty\n"
    "of any kind. No one who made or passed them on is liable for any damage or\n"
    "loss of data that their use may cause. Keep a copy of every file that you\n"
    "send or receive with them.\n",
};

// The limit that the first and the last page state.
static_assert(parts::MAX_FILE_SIZE == 9'999'999);

// Every text above, in printing order: what the start-up check covers.
constexpr std::array<std::string_view, 12> BUILTIN_TEXTS = {
    BANNER_TITLE,  BANNER_SUBTITLE, USAGE_HEAD,    USAGE_MIDDLE,  USAGE_TAIL,    HELP_PROMPT,
    HELP_PAGES[0], HELP_PAGES[1],   HELP_PAGES[2], HELP_PAGES[3], HELP_PAGES[4], OPTION_LIST};

// The line CRC over `texts`, one byte at a step, as the compiler can run it.
constexpr std::uint32_t check_value_at_compile_time(std::span<const std::string_view> texts) {
  std::uint32_t crc = codec::CRC_START;
  for (std::string_view text : texts) {
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      crc = codec::line_crc_update_bytewise(crc, &byte, 1);
    }
  }
  return crc;
}

// The text goes in as an argument, never as the format, so a percent sign in it is printed as it
// stands. The precision gives its length, because a string_view need not end in a zero byte.
void print_text(platform::Console& console, std::string_view text) {
  console.print("%.*s", static_cast<int>(text.size()), text.data());
}

void print_box_edge(platform::Console& console, BoxChar left, BoxChar right) {
  std::string edge(console.box(left));
  const std::string_view horizontal = console.box(BoxChar::DOUBLE_HORIZONTAL);
  // Appends the whole piece once per column, so the edge has the right width even when a box
  // character takes several bytes.
  for (int i = 0; i < BOX_INNER_WIDTH; ++i) edge += horizontal;
  edge += console.box(right);
  edge += '\n';
  print_text(console, edge);
}

// `text` must already fill the 77 columns.
void print_box_line(platform::Console& console, std::string_view text) {
  const std::string_view vertical = console.box(BoxChar::DOUBLE_VERTICAL);
  print_text(console, vertical);
  print_text(console, text);
  print_text(console, vertical);
  print_text(console, "\n");
}

}  // namespace

// The span points into a constant that lives as long as the program, so a caller may keep it.
std::span<const std::string_view> builtin_texts() { return BUILTIN_TEXTS; }

// One running value goes through all texts: each starts from what the one before left, so their
// order counts as well as their bytes. With no texts the result is CRC_START.
std::uint32_t texts_check_value(std::span<const std::string_view> texts) {
  std::uint32_t crc = codec::CRC_START;
  for (std::string_view text : texts) {
    crc = codec::line_crc_update(crc, reinterpret_cast<const std::uint8_t*>(text.data()),
                                 text.size());
  }
  return crc;
}

constexpr std::uint32_t BUILTIN_TEXTS_CHECK = check_value_at_compile_time(BUILTIN_TEXTS);

bool builtin_texts_intact() {
  // The texts are read through a pointer that the optimiser cannot follow: knowing them, it could
  // run their CRC at compile time as well and fold the comparison into "true", and a text damaged
  // in the executable would pass.
  const std::string_view* volatile texts = BUILTIN_TEXTS.data();
  return texts_check_value({texts, BUILTIN_TEXTS.size()}) == BUILTIN_TEXTS_CHECK;
}

// A banner line's words without the blanks that place them in the box.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void print_banner(platform::Console& console) {
  print_text(console, "\n");
  // A screen narrower than the box gets its words, broken at blanks where they reach its edge.
  const std::optional<platform::ScreenSize> size = console.screen_size();
  if (size && size->columns <= BOX_INNER_WIDTH + 2) {
    console.print("%.*s %.*s\n\n", static_cast<int>(trimmed(BANNER_TITLE).size()),
                  trimmed(BANNER_TITLE).data(), static_cast<int>(trimmed(BANNER_SUBTITLE).size()),
                  trimmed(BANNER_SUBTITLE).data());
    return;
  }
  print_box_edge(console, BoxChar::DOUBLE_TOP_LEFT, BoxChar::DOUBLE_TOP_RIGHT);
  print_box_line(console, BANNER_TITLE);
  print_box_line(console, BANNER_SUBTITLE);
  print_box_edge(console, BoxChar::DOUBLE_BOTTOM_LEFT, BoxChar::DOUBLE_BOTTOM_RIGHT);
  print_text(console, "\n");
}

// The corners are printed between the pieces because the console supplies them at run time; the
// constant texts cannot hold them.
void print_usage(platform::Console& console) {
  print_text(console, USAGE_HEAD);
  print_text(console, console.box(BoxChar::SINGLE_TOP_RIGHT));
  print_text(console, USAGE_MIDDLE);
  print_text(console, console.box(BoxChar::SINGLE_BOTTOM_RIGHT));
  print_text(console, USAGE_TAIL);
}

void show_help(platform::Console& console) {
  for (int page = 0; page < HELP_PAGE_COUNT; ++page) {
    print_text(console, HELP_PAGES[page]);
    // The last page has no prompt, as nothing follows it; its own line break leaves the cursor on
    // a fresh line.
    if (page + 1 == HELP_PAGE_COUNT) break;
    // Stands on its own line below a blank one, because each page before the last ends with an
    // empty line.
    print_text(console, HELP_PROMPT);
    // Any key, or the end of input. Pages that go to a file or a pipe run on: the prompt cannot
    // be seen there.
    const int key = console.question_seen(console.out()) ? console.read_key() : -1;
    // On a screen the next page starts over the prompt; elsewhere on the next line.
    if (console.is_terminal()) {
      // The column comes first: clearing from where the prompt ends would leave the prompt itself
      // on the screen.
      console.move_to_column(1);
      console.clear_to_end_of_line();
    } else {
      print_text(console, "\n");
    }
    // Tested only after the prompt is wiped or its line ended, so quitting leaves no half line
    // behind. The -1 of an unseen prompt matches neither letter, so output to a file or pipe runs
    // through all pages.
    if (key == 'q' || key == 'Q') return;
  }
}

// Needs no box characters, so the output is the same on every console. It does not flush; run_with
// does that after the call.
void print_option_list(platform::Console& console) { print_text(console, OPTION_LIST); }

}  // namespace korvex::driver
