// Entry point of the korvex executable.
// Everything happens in the driver; main only hands it the command line as the C runtime gave it.
#include "driver/command_line.h"

int main(int argc, char** argv) { return korvex::driver::run_program(argc, argv); }
