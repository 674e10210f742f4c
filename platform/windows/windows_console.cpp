#include "platform/windows/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "console/key_events.h"

namespace juxo {
namespace {

// At most this many UTF-16 units go to one WriteConsoleW.
constexpr std::size_t kConsoleChunk = 8192;

static_assert(key_state::kRightAlt == RIGHT_ALT_PRESSED &&
              key_state::kLeftAlt == LEFT_ALT_PRESSED &&
              key_state::kRightCtrl == RIGHT_CTRL_PRESSED &&
              key_state::kLeftCtrl == LEFT_CTRL_PRESSED && key_state::kShift == SHIFT_PRESSED);
static_assert(vk::kEscape == VK_ESCAPE && vk::kPrior == VK_PRIOR && vk::kF1 == VK_F1 &&
              vk::kRightMenu == VK_RMENU && vk::kOemPlus == VK_OEM_PLUS &&
              vk::kOemMinus == VK_OEM_MINUS && vk::kLeftWin == VK_LWIN);

// Set by the control handler and reset only when a console is made: once
// told to end, every later wait ends at once too.
std::atomic<DWORD> g_control_type{0};

HANDLE InterruptEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_control_type = type;
      SetEvent(InterruptEvent());
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_control_type = type;
      SetEvent(InterruptEvent());
      // Returning would let the system end the process at once, with the
      // console's modes and a save perhaps half done: the main loop ends it.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void ThrowIfInterrupted() {
  if (WaitForSingleObject(InterruptEvent(), 0) == WAIT_OBJECT_0)
    throw Interrupted{static_cast<int>(g_control_type.load())};
}

// The gathered UTF-8 (always well formed) as UTF-16.
std::wstring Utf16(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = ReadUtf8(text);
    const char32_t value = c.valid ? c.value : U'\uFFFD';
    if (value >= 0x10000) {
      wide.push_back(static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<wchar_t>(value));
    }
    text.remove_prefix(std::max<std::size_t>(c.length, 1));
  }
  return wide;
}

// A host path (UTF-8) for an output of CP437 bytes: each character as its
// CP437 byte, "?" for a control, an ill-formed byte or a character that
// CP437 lacks.
void AppendHostTextAsCp437(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = ReadUtf8(text);
    int byte = -1;
    if (c.valid && c.value >= 0x20 && c.value < 0x7F)
      byte = static_cast<int>(c.value);
    else if (c.valid && c.value >= 0x80)
      byte = Cp437HighByte(c.value);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    text.remove_prefix(c.valid ? c.length : 1);
  }
}

// A console is shown Unicode (gathered as UTF-8); anything else gets the
// CP437 bytes themselves.
Charset CharsetOf(HANDLE output) {
  DWORD mode = 0;
  return GetConsoleMode(output, &mode) != 0 ? Charset::kUtf8 : Charset::kCp437;
}

}  // namespace

WindowsConsole::WindowsConsole()
    : WindowsConsole(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE)) {}

WindowsConsole::WindowsConsole(void* input, void* output)
    : GatheringConsole(CharsetOf(output)), input_handle_(input), output_handle_(output) {
  DWORD mode = 0;
  input_is_console_ = GetConsoleMode(input_handle_, &mode) != 0;
  saved_input_mode_ = mode;
  output_is_console_ = GetConsoleMode(output_handle_, &mode) != 0;
  saved_output_mode_ = mode;
  g_control_type = 0;
  ResetEvent(InterruptEvent());
  SetConsoleCtrlHandler(OnControl, TRUE);
  if (input_is_console_) {
    const DWORD raw = (saved_input_mode_ | ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT) &
                      ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                          ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_QUICK_EDIT_MODE);
    input_modes_set_ = SetConsoleMode(input_handle_, raw) != 0;
  }
  if (output_is_console_) {
    // Line feeds and backspaces act, and no control sequence is read: a
    // parent may have left terminal processing on, where a line feed alone
    // need not return to the first column.
    output_modes_set_ =
        SetConsoleMode(output_handle_, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT) != 0;
  }
}

WindowsConsole::~WindowsConsole() {
  Restore();
  SetConsoleCtrlHandler(OnControl, FALSE);
}

void WindowsConsole::Restore() {
  Flush();
  if (input_modes_set_) {
    // With the extended flags, quick edit and insert mode are put back too.
    SetConsoleMode(input_handle_, saved_input_mode_ | ENABLE_EXTENDED_FLAGS);
    input_modes_set_ = false;
  }
  if (output_modes_set_) {
    SetConsoleMode(output_handle_, saved_output_mode_);
    output_modes_set_ = false;
  }
}

int WindowsConsole::ReadKey() {
  for (;;) {
    ThrowIfInterrupted();
    Flush();
    if (output_failed_) throw EndOfInput{};
    if (!keys_.empty()) break;
    if (input_ended_) throw EndOfInput{};
    if (input_is_console_)
      ReadConsoleKeys();
    else
      ReadBytes();
  }
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

// Waits for input or an interruption, then takes the key events that have
// come. Other events (the mouse, focus, a resized window) are no keys. A
// console that is gone ends the keys for good.
void WindowsConsole::ReadConsoleKeys() {
  const HANDLE waited[2] = {InterruptEvent(), input_handle_};
  const DWORD woken = WaitForMultipleObjects(2, waited, FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0) return;
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (woken != WAIT_OBJECT_0 + 1 || ReadConsoleInputW(input_handle_, records, 64, &count) == 0) {
    input_ended_ = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    const KeyEvent event{key.bKeyDown != 0, key.wVirtualKeyCode, key.wVirtualScanCode,
                         static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
    const std::vector<int> codes = PcKeyCodes(event);
    for (WORD n = std::max<WORD>(key.wRepeatCount, 1); n > 0; --n)
      keys_.insert(keys_.end(), codes.begin(), codes.end());
  }
}

// A script's bytes are keys as they come, CR and Ctrl-Z among them: 0 and a
// code is an extended key. The end of the data and a broken pipe end the
// keys for good.
void WindowsConsole::ReadBytes() {
  unsigned char bytes[256];
  DWORD got = 0;
  if (ReadFile(input_handle_, bytes, sizeof bytes, &got, nullptr) == 0 || got == 0) {
    input_ended_ = true;
    return;
  }
  keys_.insert(keys_.end(), bytes, bytes + got);
}

void WindowsConsole::AppendHost(std::string& out, std::string_view text) const {
  if (output_is_console_)
    AppendHostText(out, text, Charset::kUtf8);
  else
    AppendHostTextAsCp437(out, text);
}

void WindowsConsole::Pause(int milliseconds) {
  ThrowIfInterrupted();
  Flush();
  if (output_failed_) throw EndOfInput{};
  // The console's input is not read meanwhile: keys typed now wait in it
  // for the next key read.
  if (WaitForSingleObject(InterruptEvent(), static_cast<DWORD>(std::max(milliseconds, 0))) ==
      WAIT_OBJECT_0)
    ThrowIfInterrupted();
}

// A failure is noted for the next key read or pause; after one, nothing
// more is written.
void WindowsConsole::WriteGathered(std::string_view bytes) {
  if (output_failed_) return;
  if (output_is_console_)
    WriteToConsole(bytes);
  else
    WriteBytes(bytes);
}

// A backspace moves the cursor one column left itself, so that it never
// goes to the line above, whatever the console makes of one at the first
// column.
void WindowsConsole::WriteToConsole(std::string_view bytes) {
  const std::wstring text = Utf16(bytes);
  std::size_t at = 0;
  while (at < text.size() && !output_failed_) {
    if (text[at] == L'\b') {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (GetConsoleScreenBufferInfo(output_handle_, &info) == 0) {
        output_failed_ = true;
      } else if (info.dwCursorPosition.X > 0) {
        --info.dwCursorPosition.X;
        SetConsoleCursorPosition(output_handle_, info.dwCursorPosition);
      }
      ++at;
      continue;
    }
    std::size_t end = std::min({text.find(L'\b', at), text.size(), at + kConsoleChunk});
    // A surrogate pair is written whole.
    if (end < text.size() && end - at > 1 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
      --end;
    DWORD written = 0;
    if (WriteConsoleW(output_handle_, text.data() + at, static_cast<DWORD>(end - at), &written,
                      nullptr) == 0 ||
        written == 0) {
      output_failed_ = true;
    }
    at += written;
  }
}

void WindowsConsole::WriteBytes(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (WriteFile(output_handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                  &written, nullptr) == 0 ||
        written == 0) {
      output_failed_ = true;
      return;
    }
    done += written;
  }
}

void NapOrInterrupt(int milliseconds) {
  if (WaitForSingleObject(InterruptEvent(), static_cast<DWORD>(std::max(milliseconds, 0))) ==
      WAIT_OBJECT_0)
    ThrowIfInterrupted();
}

}  // namespace juxo
