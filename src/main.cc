// Entry point of the korvex executable.
// Everything happens in the driver; main only hands it the command line, in UTF-8.
#include "driver/command_line.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  korvex::platform::ProgramArguments arguments(argc, argv);
  return korvex::driver::run_program(arguments.count(), arguments.values());
}
