// The text console: standard output and error, the keyboard, cursor control and highlighting.
// On a terminal it speaks ANSI; elsewhere (a pipe, a log, CI) it writes the same texts plainly.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvex::platform {

// The size of the terminal standard output goes to, in character cells.
struct ScreenSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const ScreenSize&) const = default;
};

// Code page 437 box characters that the banner and the usage screen use.
enum class BoxChar {
  DOUBLE_TOP_LEFT,      // 0xC9
  DOUBLE_TOP_RIGHT,     // 0xBB
  DOUBLE_BOTTOM_LEFT,   // 0xC8
  DOUBLE_BOTTOM_RIGHT,  // 0xBC
  DOUBLE_HORIZONTAL,    // 0xCD
  DOUBLE_VERTICAL,      // 0xBA
  SINGLE_TOP_RIGHT,     // 0xBF
  SINGLE_BOTTOM_RIGHT,  // 0xD9
};

struct ConsoleOptions {
  bool terminal = false;  // standard output is a terminal that understands ANSI sequences
  bool utf8 = false;      // box characters as Unicode; otherwise ASCII (+ = | and the like)
  bool color = true;      // bright and blinking text allowed (off with NO_COLOR)
  bool keyboard_terminal = false;  // standard input is a terminal (a console): raw key reads
  bool out_on_screen = false;      // standard output is a terminal, whatever TERM says
  bool err_on_screen = false;      // standard error is a terminal
  // Chosen on the command line, not detected:
  bool quiet = false;       // no screen clearing, banner, statistics panel or progress
  bool assume_yes = false;  // every overwrite question counts as answered yes, without asking
};

class Console {
 public:
  // Writes to `out` and `err` and reads keys from `in`, all owned by the caller.
  Console(std::FILE* out, std::FILE* err, std::FILE* in, ConsoleOptions options);

  // The process's console: stdout, stderr and stdin, with options detected from isatty, TERM
  // (dumb counts as no terminal), the locale (LC_ALL, LC_CTYPE, LANG) and NO_COLOR. On Windows
  // a console is a terminal once its virtual-terminal mode is on (Windows 10 and later), and its
  // output code page is made UTF-8; both are put back when the process ends.
  static Console for_process();

  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  const ConsoleOptions& options() const { return options_; }
  bool is_terminal() const { return options_.terminal; }
  // The terminal's size as it is now; none off a terminal or when the system does not say.
  std::optional<ScreenSize> screen_size() const;
  bool quiet() const { return options_.quiet; }

  // The same streams and keyboard with other options.
  Console with_options(const ConsoleOptions& options) const {
    return Console(out_, err_, in_, options);
  }

  // printf to standard output or standard error. On a terminal, a line wider than the screen is
  // broken at its last blank that fits, so that the terminal's own wrap never cuts a word.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void print_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Plain text to standard output, without formatting: for output that comes often.
  void put(std::string_view text);
  // Progress text to standard output: nothing when quiet; on a terminal it shows at once.
  void progress(std::string_view text);

  // Terminal only; each does nothing when standard output is not a terminal.
  void clear_screen();
  // save_cursor and restore_cursor bracket one update of a screen cell, which reaches the
  // terminal in a single write at restore_cursor.
  void save_cursor();
  void restore_cursor();
  void move_to(int column, int row);  // absolute cell, both from 1
  void move_to_column(int column);    // on the current row
  void clear_to_end_of_line();

  // Writes `text` straight to the console in high intensity with blinking, then returns to the
  // normal attribute. Without a terminal the text goes plainly to standard error.
  void write_highlighted(std::string_view text);

  // The box character as UTF-8 or as its ASCII stand-in.
  std::string_view box(BoxChar c) const;

  // Whether a key press can answer a question just printed on `stream` (out() or err()): not
  // when the keyboard is a terminal but the question went to a file or a pipe, where nobody at
  // the keyboard sees it. Keys that come from a pipe or a file always can.
  bool question_seen(std::FILE* stream) const;

  // Discards input waiting on standard input, then reads one key without echo. On a terminal the
  // settings are restored afterwards (also when interrupted). Returns the key's byte (the first
  // byte of its UTF-8 or of its sequence: ESC for an arrow or a function key), or -1 at end of
  // input.
  int read_key();

  // While output is held, what print, print_error and put write is kept, in order, and written
  // when it is released, after what `first` writes: the decoder's messages about its first
  // parts wait until the panel, drawn in fixed rows right below the banner, stands, and then
  // follow it.
  void hold_output();
  void release_output(const std::function<void()>& first = {});

  // Flushes standard output and standard error.
  void flush();

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* in_;
  ConsoleOptions options_;
  // The column of the cursor on the screen, which both streams share when both go to it: what
  // the texts written there left, counted from 0.
  int column_ = 0;
  int saved_column_ = 0;
  bool holding_ = false;
  std::vector<std::pair<std::FILE*, std::string>> held_;

  void write(std::FILE* stream, std::string_view text);

  void vprint(std::FILE* stream, const char* format, va_list args);
  bool on_screen(std::FILE* stream) const;
};

// `text` as written from `column` (from 0) on a screen of `width` columns: each line that would
// reach the last column is broken at its last blank before it (the blanks there dropped). A word
// longer than a line is left whole, for the terminal to wrap. Text with an escape sequence is
// left as it is: it places the cursor itself.
std::string wrap_for_screen(std::string_view text, int column, int width);

// Writes `text` to the process's standard error at once, allocating nothing: for the words of a
// run that ends because memory ran out, when no console may be made.
void write_to_standard_error(const char* text);

}  // namespace korvex::platform
