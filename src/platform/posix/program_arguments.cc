// The program's arguments on POSIX: argv as the system handed it over, already the bytes of
// the file names.
#include "platform/program_arguments.h"

namespace korvex::platform {

ProgramArguments::ProgramArguments(int argc, char** argv) : count_(argc), values_(argv) {}

}  // namespace korvex::platform
