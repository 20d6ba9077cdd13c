// What the environment says of the console, read the same way on every system. Platform-internal:
// the detection of the process's console in each system folder (terminal.cc) uses it.
#pragma once

namespace korvex::platform {

// The value of an environment variable, or null when it is unset or empty.
const char* nonempty_env(const char* name);

// Whether the character set of the locale is UTF-8: the first of LC_ALL, LC_CTYPE and LANG that
// is set names it.
bool locale_is_utf8();

}  // namespace korvex::platform
