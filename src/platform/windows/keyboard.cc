// The console's input side on Windows: one key, read raw from the console (no line editing, no
// echo) or one character from a pipe or a file. Ctrl-C at a question reaches the interrupt
// handler, which gives the console its mode back.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/windows/console_state.h"

namespace korvex::platform {

namespace {

constexpr int ESCAPE = 0x1b;

// Keys that only change others: pressed alone they answer nothing.
bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

// The first byte of the key as a terminal sends it: the character's first UTF-8 byte, or ESC
// for a key without a character (an arrow, a function key), as the sequence of such a key
// begins; -1 when the console gives no more input.
int next_key(HANDLE input) {
  wchar_t high = 0;
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) return -1;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
    if (unit == 0) {
      if (is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) continue;
      return ESCAPE;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {  // the first half of a character beyond U+FFFF
      high = unit;
      continue;
    }
    const wchar_t units[2] = {high != 0 ? high : unit, unit};
    const int length = high != 0 ? 2 : 1;
    char bytes[4];
    if (WideCharToMultiByte(CP_UTF8, 0, units, length, bytes, sizeof bytes, nullptr, nullptr) <=
        0) {
      return '?';
    }
    return static_cast<unsigned char>(bytes[0]);
  }
}

// Discards typed-ahead input, then reads one key with echo and line editing off, its other bytes
// and events dropped afterwards. Ctrl-C stays a signal to the interrupt handler.
int read_console_key(HANDLE input, DWORD saved) {
  FlushConsoleInputBuffer(input);
  begin_console_key_read(input, saved);
  int key = -1;
  const DWORD raw =
      (saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT;
  if (SetConsoleMode(input, raw)) {
    key = next_key(input);
    FlushConsoleInputBuffer(input);
  }
  end_console_key_read();
  return key;
}

}  // namespace

int Console::read_key() {
  // The prompt has no line break; it must be on the screen before the wait.
  flush();
  if (options_.keyboard_terminal) {
    const intptr_t handle = _get_osfhandle(_fileno(in_));
    DWORD saved = 0;
    if (handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &saved)) {
      return read_console_key(reinterpret_cast<HANDLE>(handle), saved);
    }
  }
  // Not a console (a pipe, a file, nothing): the next character as it comes, -1 at the end,
  // so that a script never hangs on a prompt.
  const int c = std::fgetc(in_);
  return c == EOF ? -1 : c;
}

}  // namespace korvex::platform
