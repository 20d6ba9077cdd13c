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

// The check value of builtin_texts() as built: computed by the compiler from the texts
// themselves (byte by byte, apart from texts_check_value), so that it follows every change of a
// text, while a text altered in the executable afterwards no longer matches.
extern const std::uint32_t BUILTIN_TEXTS_CHECK;

// True when the built-in texts, read from the executable as it runs, have their built check
// value.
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
