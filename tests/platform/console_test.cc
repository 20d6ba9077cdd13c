// The console in both worlds: plain text without a single escape byte when it is not a terminal,
// the exact ANSI sequences when it is, box characters and keys from a pipe.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/captured_console.h"

namespace korvex::platform {
namespace {

using support::CapturedConsole;

// The statistics panel's pattern of calls, used in both modes.
void draw_panel(Console& c) {
  c.clear_screen();
  c.print("Banner %s\n", "1.02");
  c.save_cursor();
  // Column first, then row: the terminal sequence has them the other way round, as 12;33.
  c.move_to(33, 12);
  c.print("%5u", 42u);
  c.move_to_column(1);
  c.clear_to_end_of_line();
  c.restore_cursor();
  c.write_highlighted("Missing byte!");
  c.print_error("error %d\a\n", 6);
}

// The color option must make no difference here: without a terminal, cursor movement and clearing
// write nothing at all, not even a newline or spaces in their place.
TEST(ConsoleTest, WithoutTerminalWritesTheTextsAndNoEscapeByte) {
  for (bool color : {true, false}) {
    CapturedConsole captured({.terminal = false, .utf8 = true, .color = color});
    draw_panel(captured.console());
    captured.console().flush();
    // The padded number follows the banner's newline directly, because "%5u" supplies its three
    // spaces and move_to adds none.
    EXPECT_EQ(captured.out(), "Banner 1.02\n   42");
    EXPECT_EQ(captured.err(), "Missing byte!error 6\a\n") << "highlighted text goes to stderr";
    EXPECT_EQ(captured.out().find('\x1b'), std::string::npos);
    EXPECT_EQ(captured.err().find('\x1b'), std::string::npos);
  }
}

TEST(ConsoleTest, OnATerminalWritesAnsiSequences) {
  CapturedConsole captured({.terminal = true, .utf8 = false, .color = true});
  draw_panel(captured.console());
  // The escape byte stands in a literal of its own before "7" and "8", because a hexadecimal
  // escape takes every hex digit that follows: "\x1b7" would be read as one number. Before "[" no
  // split is needed.
  EXPECT_EQ(captured.out(),
            "\x1b[2J\x1b[H"
            "Banner 1.02\n"
            "\x1b"
            "7"
            "\x1b[12;33H"
            "   42"
            "\x1b[1G"
            "\x1b[K"
            "\x1b"
            "8"
            "\x1b[1;5mMissing byte!\x1b[0m");
  // The highlighted text went to standard output this time, between its color codes, so only the
  // error message is left here.
  EXPECT_EQ(captured.err(), "error 6\a\n");
}

// Without color the text still goes to standard output, but with neither the highlight sequence
// nor the reset after it.
TEST(ConsoleTest, NoColorKeepsPositioningButDropsTheHighlight) {
  CapturedConsole captured({.terminal = true, .utf8 = false, .color = false});
  captured.console().move_to(1, 2);
  captured.console().write_highlighted("Date conflict");
  EXPECT_EQ(captured.out(), "\x1b[2;1HDate conflict");
}

TEST(ConsoleTest, BoxCharactersAsUnicodeOrAscii) {
  struct BoxCase {
    BoxChar c;
    const char* utf8;
    const char* ascii;
  };
  const BoxCase cases[] = {
      {BoxChar::DOUBLE_TOP_LEFT, "\u2554", "+"},    {BoxChar::DOUBLE_TOP_RIGHT, "\u2557", "+"},
      {BoxChar::DOUBLE_BOTTOM_LEFT, "\u255A", "+"}, {BoxChar::DOUBLE_BOTTOM_RIGHT, "\u255D", "+"},
      {BoxChar::DOUBLE_HORIZONTAL, "\u2550", "="},  {BoxChar::DOUBLE_VERTICAL, "\u2551", "|"},
      {BoxChar::SINGLE_TOP_RIGHT, "\u2510", "+"},   {BoxChar::SINGLE_BOTTOM_RIGHT, "\u2518", "+"},
  };
  // Both consoles stand on the process's own streams, which is harmless as only box() is called
  // and its result compared.
  const Console unicode(stdout, stderr, stdin, {.utf8 = true});
  const Console ascii(stdout, stderr, stdin, {.utf8 = false});
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.ascii);
    EXPECT_EQ(unicode.box(c.c), c.utf8);
    EXPECT_EQ(ascii.box(c.c), c.ascii);
  }
  EXPECT_EQ(unicode.box(BoxChar::DOUBLE_TOP_LEFT), "\xE2\x95\x94");
}

// Keys from a stream that is not a terminal: one character each, nothing discarded, -1 at end.
TEST(ConsoleTest, ReadsKeysFromANonTerminal) {
  CapturedConsole captured(ConsoleOptions{}, "yN");
  captured.console().print("prompt ? ");
  EXPECT_EQ(captured.console().read_key(), 'y');
  EXPECT_EQ(captured.out_passed_on(), "prompt ? ") << "the prompt is flushed before the wait";
  // The first read took one character only, so the second answer is still waiting.
  EXPECT_EQ(captured.console().read_key(), 'N');
  EXPECT_EQ(captured.console().read_key(), -1);
  // The end is reported again on each further read, so a caller that repeats its prompt must treat
  // -1 as final or it would loop.
  EXPECT_EQ(captured.console().read_key(), -1);

  CapturedConsole empty(ConsoleOptions{}, "");
  EXPECT_EQ(empty.console().read_key(), -1);
}

// As a signed char, 0xFF would be -1, the same value that marks the end of the input, so the byte
// has to be widened as unsigned.
TEST(ConsoleTest, ReadsBytesAboveAsciiAsPositiveKeys) {
  CapturedConsole captured(ConsoleOptions{}, "\xFF");
  EXPECT_EQ(captured.console().read_key(), 0xFF) << "not confused with the end";
}

// A line that would reach a narrow screen's last column is broken at a blank, never in a word;
// what already stands on the line counts, and a word longer than the line is left whole.
TEST(ConsoleTest, WrapForScreenBreaksAtBlanks) {
  const struct {
    const char* text;
    int column, width;
    const char* wrapped;
  } cases[] = {
      {"short line\n", 0, 20, "short line\n"},
      {"one two three four\n", 0, 10, "one two\nthree\nfour\n"},
      {"in  two blanks", 0, 9, "in  two\nblanks"},
      {"missing, in  REPORT.L03.", 0, 13, "missing, in\nREPORT.L03."},
      {"abc def", 4, 8, "abc\ndef"},
      {" no\n", 6, 8, "\nno\n"},  // the answer after a question near the edge
      {"averyveryverylongword x", 0, 10, "averyveryverylongword\nx"},
      {"\u2554\u2550\u2550 box", 0, 8, "\u2554\u2550\u2550 box"},
      {"\x1b[1mno wrap of escapes at all", 0, 8, "\x1b[1mno wrap of escapes at all"},
      {"a\nb c d e f", 0, 6, "a\nb c d\ne f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_for_screen(c.text, c.column, c.width), c.wrapped) << c.text;
  }
}

}  // namespace
}  // namespace korvex::platform
