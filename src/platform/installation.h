// Where the installation of the running program keeps its data, found from the executable's own
// path. The driver takes the data directory as the table file's directory when KOE is not set.
#pragma once

#include <optional>
#include <string>

namespace korvex::platform {

// The data directory of the installation that holds the running executable: the executable's
// directory (as the system resolves it, every link followed) with "../share/korvex" appended,
// written without "..". Installed and build trees alike have bin/ and share/korvex/ side by side,
// so a tree moved as a whole keeps finding it. None when the executable's path cannot be had or
// no directory stands there.
std::optional<std::string> installed_data_directory();

}  // namespace korvex::platform
