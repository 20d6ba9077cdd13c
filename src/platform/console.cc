// The console's output side: printing, ANSI cursor control, highlighting and box characters,
// and what the environment says of the character set and colours. The same on every system: the
// system part (posix/terminal.cc, windows/terminal.cc) detects the streams and the screen size.
#include "platform/console.h"

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/console_environment.h"

namespace korvex::platform {

namespace {

constexpr int BOX_CHAR_COUNT = 8;

struct BoxGlyph {
  std::string_view utf8;
  std::string_view ascii;
};

// Indexed by BoxChar: the code page 437 character as UTF-8, and its ASCII stand-in.
constexpr std::array<BoxGlyph, BOX_CHAR_COUNT> BOX_GLYPHS = {{
    {"\u2554", "+"},  // 0xC9 double top left
    {"\u2557", "+"},  // 0xBB double top right
    {"\u255A", "+"},  // 0xC8 double bottom left
    {"\u255D", "+"},  // 0xBC double bottom right
    {"\u2550", "="},  // 0xCD double horizontal
    {"\u2551", "|"},  // 0xBA double vertical
    {"\u2510", "+"},  // 0xBF single top right
    {"\u2518", "+"},  // 0xD9 single bottom right
}};
static_assert(static_cast<int>(BoxChar::SINGLE_BOTTOM_RIGHT) == BOX_CHAR_COUNT - 1);
static_assert(BOX_GLYPHS[static_cast<int>(BoxChar::DOUBLE_TOP_LEFT)].utf8 == "\xE2\x95\x94");
static_assert(BOX_GLYPHS[static_cast<int>(BoxChar::DOUBLE_HORIZONTAL)].utf8 == "\xE2\x95\x90");
static_assert(BOX_GLYPHS[static_cast<int>(BoxChar::SINGLE_BOTTOM_RIGHT)].utf8 == "\xE2\x94\x98");

constexpr const char* CLEAR_SCREEN = "\x1b[2J\x1b[H";
constexpr const char* SAVE_CURSOR =
    "\x1b"
    "7";
constexpr const char* RESTORE_CURSOR =
    "\x1b"
    "8";
constexpr const char* CLEAR_TO_END_OF_LINE = "\x1b[K";
constexpr const char* BRIGHT_BLINK = "\x1b[1;5m";
constexpr const char* NORMAL = "\x1b[0m";

// The column after `text`, written from `column`: a line break or a carriage return goes back to
// the first, a byte that continues a UTF-8 character takes no cell of its own.
int column_after(std::string_view text, int column) {
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      column = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\a') {
      ++column;
    }
  }
  return column;
}

}  // namespace

std::string wrap_for_screen(std::string_view text, int column, int width) {
  std::string result;
  if (text.find('\x1b') != std::string_view::npos) return std::string(text);
  const int limit = width - 1;
  std::size_t line_start = 0;  // in `result`: where the current screen line's text begins
  int start_column = column;
  bool broken = false;  // a line was just broken: the blanks that follow the break go with it
  for (const char c : text) {
    if (broken && c == ' ') continue;
    broken = false;
    result += c;
    if (c == '\n' || c == '\r') {
      line_start = result.size();
      start_column = 0;
      continue;
    }
    const std::string_view line(result.data() + line_start, result.size() - line_start);
    if (column_after(line, start_column) <= limit) continue;
    // A blank that only indents a screen line is no place to break it; one that continues a
    // line written before is.
    const std::size_t blank = line.find_last_of(' ');
    if (blank == std::string_view::npos || (blank == 0 && start_column == 0)) continue;
    std::size_t word_end = blank;
    while (word_end > 0 && line[word_end - 1] == ' ') --word_end;
    if (word_end == 0 && start_column == 0) continue;
    const std::string rest(line.substr(blank + 1));
    result.resize(line_start + word_end);
    result += '\n';
    line_start = result.size();
    start_column = 0;
    result += rest;
    broken = rest.empty();
  }
  return result;
}

Console::Console(std::FILE* out, std::FILE* err, std::FILE* in, ConsoleOptions options)
    : out_(out), err_(err), in_(in), options_(options) {}

bool Console::on_screen(std::FILE* stream) const {
  return options_.terminal && (stream == out_ ? options_.out_on_screen : options_.err_on_screen);
}

void Console::vprint(std::FILE* stream, const char* format, va_list args) {
  if (!on_screen(stream) && !holding_) {
    std::vfprintf(stream, format, args);
    return;
  }
  // Messages are short: a line's worth on the stack, a longer one formatted again at its size.
  std::array<char, 512> buffer;
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  std::string text;
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < buffer.size()) {
    text.assign(buffer.data(), static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  write(stream, text);
}

void Console::write(std::FILE* stream, std::string_view text) {
  if (holding_) {
    held_.emplace_back(stream, text);
    return;
  }
  if (!on_screen(stream)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  const std::optional<ScreenSize> size = screen_size();
  const std::string shown =
      size ? wrap_for_screen(text, column_, size->columns) : std::string(text);
  std::fwrite(shown.data(), 1, shown.size(), stream);
  column_ = column_after(shown, column_);
}

void Console::hold_output() { holding_ = true; }

void Console::release_output(const std::function<void()>& first) {
  if (!holding_) return;
  holding_ = false;
  if (first) first();
  for (const auto& [stream, text] : held_) {
    if (stream == err_) std::fflush(out_);
    write(stream, text);
  }
  held_.clear();
}

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(out_, format, args);
  va_end(args);
}

void Console::put(std::string_view text) {
  if (holding_) {
    held_.emplace_back(out_, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), out_);
  if (on_screen(out_)) column_ = column_after(text, column_);
}

void Console::progress(std::string_view text) {
  if (options_.quiet) return;
  put(text);
  // On a screen progress shows as it happens; in a pipe it waits for the buffer.
  if (options_.terminal) std::fflush(out_);
}

void Console::print_error(const char* format, ...) {
  // Standard output may be a buffered pipe: flush it first so that a log keeps the order.
  std::fflush(out_);
  va_list args;
  va_start(args, format);
  vprint(err_, format, args);
  va_end(args);
}

void Console::clear_screen() {
  if (!options_.terminal) return;
  std::fputs(CLEAR_SCREEN, out_);
  column_ = 0;
}

// A cell update (save, move, value, restore) reaches the terminal in one write when it ends:
// the value shows at once instead of waiting in the line buffer for the next line break, and an
// interrupt can never leave the cursor parked inside the panel. Output still waiting when the
// update begins goes first, so the update always fits the buffer whole.
void Console::save_cursor() {
  if (!options_.terminal) return;
  std::fflush(out_);
  std::fputs(SAVE_CURSOR, out_);
  saved_column_ = column_;
}

void Console::restore_cursor() {
  if (!options_.terminal) return;
  std::fputs(RESTORE_CURSOR, out_);
  std::fflush(out_);
  column_ = saved_column_;
}

void Console::move_to(int column, int row) {
  if (!options_.terminal) return;
  std::fprintf(out_, "\x1b[%d;%dH", row < 1 ? 1 : row, column < 1 ? 1 : column);
  column_ = column < 1 ? 0 : column - 1;
}

void Console::move_to_column(int column) {
  if (!options_.terminal) return;
  std::fprintf(out_, "\x1b[%dG", column < 1 ? 1 : column);
  column_ = column < 1 ? 0 : column - 1;
}

void Console::clear_to_end_of_line() {
  if (options_.terminal) std::fputs(CLEAR_TO_END_OF_LINE, out_);
}

void Console::write_highlighted(std::string_view text) {
  if (!options_.terminal) {
    std::fwrite(text.data(), 1, text.size(), err_);
    return;
  }
  // What was printed before goes first, on both streams; the highlighted text then reaches the
  // terminal in one write, so an interrupt cannot leave the screen bright and blinking.
  std::fflush(err_);
  std::fflush(out_);
  if (options_.color) std::fputs(BRIGHT_BLINK, out_);
  std::fwrite(text.data(), 1, text.size(), out_);
  if (options_.color) std::fputs(NORMAL, out_);
  std::fflush(out_);
  column_ = column_after(text, column_);
}

bool Console::question_seen(std::FILE* stream) const {
  if (!options_.keyboard_terminal) return true;
  return stream == out_ ? options_.out_on_screen : stream == err_ && options_.err_on_screen;
}

std::string_view Console::box(BoxChar c) const {
  const BoxGlyph& glyph = BOX_GLYPHS[static_cast<int>(c)];
  return options_.utf8 ? glyph.utf8 : glyph.ascii;
}

void Console::flush() {
  std::fflush(out_);
  std::fflush(err_);
}

// Standard error is unbuffered: fputs hands the text to the system as it stands.
void write_to_standard_error(const char* text) { std::fputs(text, stderr); }

const char* nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && value[0] != '\0') ? value : nullptr;
}

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_ignoring_case(const char* text, const char* word) {
  const std::size_t length = std::strlen(word);
  for (; *text != '\0'; ++text) {
    std::size_t k = 0;
    while (k < length && text[k] != '\0' && lower_ascii(text[k]) == lower_ascii(word[k])) ++k;
    if (k == length) return true;
  }
  return false;
}

}  // namespace

bool locale_is_utf8() {
  const char* locale = nonempty_env("LC_ALL");
  if (locale == nullptr) locale = nonempty_env("LC_CTYPE");
  if (locale == nullptr) locale = nonempty_env("LANG");
  if (locale == nullptr) return false;
  return contains_ignoring_case(locale, "utf-8") || contains_ignoring_case(locale, "utf8");
}

}  // namespace korvex::platform
