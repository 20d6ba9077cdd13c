// The console settings the program changes, which the Windows interrupt handler and the end of
// the process give back. Internal to platform/windows.
#pragma once

#include <windows.h>

namespace korvex::platform {

// Brackets a raw key read on the console input `input`, whose mode was `saved`. While it is in
// progress, an interrupt restores `saved`; end_console_key_read restores it.
void begin_console_key_read(HANDLE input, DWORD saved);
void end_console_key_read();

// Notes the mode and code page of the console output `output` before the console's detection
// changes them (virtual-terminal mode, UTF-8), the first time only: the process's end and an
// interrupt put them back, so that the window the program ran in is left as it was.
void remember_console_output(HANDLE output, DWORD mode, UINT code_page);

}  // namespace korvex::platform
