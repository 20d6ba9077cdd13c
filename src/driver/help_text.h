// The program's built-in texts: banner, usage screen, the five help pages and the option list,
// and the start-up check that they are intact before anything is printed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console.h"

namespace korvex::driver {

inline constexpr int HELP_PAGE_COUNT = 5;

// Every fixed text that the banner, the usage screen, the help pages and the option list print,
// in the order in which they print it (box characters come from the console and are not part of
// them).
std::span<const std::string_view> builtin_texts();

// The check value of `texts`: the line CRC run over all of them in order.
std::uint32_t texts_check_value(std::span<const std::string_view> texts);

// The check value of builtin_texts() as shipped, computed once and stored as a number, so that
// a text altered in the executable no longer matches. The banner names the version: another
// version has another value.
inline constexpr std::uint32_t BUILTIN_TEXTS_CHECK = 0x1E203F;

// True when the built-in texts have their shipped check value.
bool builtin_texts_intact();

// The banner box with the version (parts::VERSION), after an empty line and followed by one.
void print_banner(platform::Console& console);

// The usage screen; its last line has no line break.
void print_usage(platform::Console& console);

// The five help pages; after each of the first four the prompt waits for a key (end of input
// counts as one), then the next page is printed over the prompt's line. The key q (or Q) ends
// the pages there.
void show_help(platform::Console& console);

// The short usage and option list of "--help", for standard output: no paging, no box.
void print_option_list(platform::Console& console);

}  // namespace korvex::driver
