// The cleanup that runs when the program is interrupted (Ctrl-C, SIGTERM, SIGHUP): the terminal
// gets its settings back and no incomplete output file is left behind.
#pragma once

namespace korvex::platform {

// Installs handlers for SIGINT, SIGTERM and SIGHUP (on Windows: the console's Ctrl-C and
// Ctrl-Break, its window closed, logoff and shutdown). When one of these arrives, the handler
// restores the terminal settings if a key read is in progress, deletes every file that an
// OutputFile holds open for writing and has not closed successfully, ends the line on the screen
// (standard error or output, when one is a terminal) and ends the process with exit code 130.
// A signal that was ignored when the program started (nohup, background jobs; on Windows a
// process started with Ctrl-C ignored) stays ignored.
// Call once, early in main; calling it again is harmless.
void install_interrupt_cleanup();

}  // namespace korvex::platform
