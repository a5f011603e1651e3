// The Windows console through kernel32's wide functions: texts show on every code page, typed
// names can hold any character, and no other program is started (a "mode" or "pause" command would
// run whatever mode.bat sits in the current folder first).
#include "kestrom/platform/console.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "wide.hpp"

namespace kestrom::console {

namespace {

using windows::narrow;
using windows::widen;

// The code page of the texts when they go to a file or a pipe: a Chinese console's.
constexpr UINT kRedirectedCodePage = 936;

bool is_console(HANDLE handle) {
  DWORD mode;
  return ::GetConsoleMode(handle, &mode) != 0;
}

bool write_console(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    if (!::WriteConsoleW(handle, text.data(), want, &put, nullptr) || put == 0) return false;
    text.remove_prefix(put);
  }
  return true;
}

bool write_bytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(handle, bytes.data(), want, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char ch : text) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

std::optional<std::string> read_console_line(HANDLE handle, std::size_t limit) {
  std::wstring line;
  wchar_t chunk[512];
  for (;;) {
    DWORD got = 0;
    if (!::ReadConsoleW(handle, chunk, 512, &got, nullptr) || got == 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    line.append(chunk, got);
    if (line.back() == L'\n') break;
  }
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  // Ctrl+Z and Enter is how a console says the input is over.
  if (line == L"\x1A") return std::nullopt;
  std::string utf8 = narrow(line);
  if (utf8.size() > limit) utf8.resize(limit + 1);
  return utf8;
}

// Redirected, a typed name is in the console's input code page, as `echo` in a command prompt
// writes it; without a console, in the OEM code page that such a console would have.
// A names file saved as UTF-8 by Notepad starts with a byte-order mark: the mark is dropped and
// the names are read as UTF-8, whatever the console's code page.
bool names_are_utf8 = false;
bool first_line = true;

std::optional<std::string> read_redirected_line(HANDLE handle, std::size_t limit) {
  std::string bytes;
  bool any = false;
  for (;;) {
    char byte;
    DWORD got = 0;
    if (!::ReadFile(handle, &byte, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (byte == '\n') break;
    if (bytes.size() <= 4 * limit) bytes.push_back(byte);
  }
  if (!any) return std::nullopt;
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  if (std::exchange(first_line, false) && bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    names_are_utf8 = true;
  }
  UINT code_page = names_are_utf8 ? CP_UTF8 : ::GetConsoleCP();
  if (code_page == 0) code_page = ::GetOEMCP();
  std::string utf8 = code_page == CP_UTF8 ? bytes : narrow(widen(bytes, code_page));
  if (utf8.size() > limit) utf8.resize(limit + 1);
  return utf8;
}

HANDLE console_output() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(out)) return out;
  return ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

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
      return true;
    default:
      return false;
  }
}

void wait_for_key(HANDLE input) {
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &got) || got == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      return;
    }
  }
}

}  // namespace

bool write(Stream stream, std::string_view utf8) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (is_console(handle)) return write_console(handle, widen(with_crlf(utf8)));
  return write_bytes(handle, with_crlf(narrow(widen(utf8), kRedirectedCodePage)));
}

std::optional<std::string> read_line(std::size_t limit) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::nullopt;
  return is_console(input) ? read_console_line(input, limit) : read_redirected_line(input, limit);
}

namespace {
// The C runtime's split of the command line, the one wmain gets (documented with
// __getmainargs). CommandLineToArgvW would load shell32, and user32 and gdi32 with it: half the
// programs' start under Wine.
struct StartupInfo {
  int new_mode;
};
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                              int expand_wildcards, StartupInfo* info);
}  // namespace

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo info{0};
  std::vector<std::string> utf8;
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || wide == nullptr) return utf8;
  for (int i = 0; i < count; ++i) utf8.push_back(narrow(wide[i]));
  return utf8;
}

bool started_from_explorer() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

namespace {

// The folder of the program's own file, with its last separator; empty if it cannot be had.
std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(2 * path.size());
  }
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash + 1);
  return path;
}

}  // namespace

void enter_program_folder() {
  const std::wstring folder = own_folder();
  if (!folder.empty()) ::SetCurrentDirectoryW(folder.c_str());
}

std::string program_folder() {
  return narrow(own_folder());
}

// What "mode con cols=30 lines=16" does: buffer and window both 30 by 16. The window may never
// be larger than the buffer, so it shrinks first.
void resize_window() {
  if (!started_from_explorer()) return;
  const HANDLE out = console_output();
  if (out == INVALID_HANDLE_VALUE) return;
  constexpr SHORT kColumns = 30;
  constexpr SHORT kLines = 16;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(out, &info)) {
    const SMALL_RECT window = info.srWindow;
    SMALL_RECT smaller{0, 0,
                       static_cast<SHORT>(std::min<int>(window.Right - window.Left, kColumns - 1)),
                       static_cast<SHORT>(std::min<int>(window.Bottom - window.Top, kLines - 1))};
    ::SetConsoleWindowInfo(out, TRUE, &smaller);
    ::SetConsoleScreenBufferSize(out, COORD{kColumns, kLines});
    const SMALL_RECT whole{0, 0, kColumns - 1, kLines - 1};
    ::SetConsoleWindowInfo(out, TRUE, &whole);
  }
  if (out != ::GetStdHandle(STD_OUTPUT_HANDLE)) ::CloseHandle(out);
}

namespace {
std::wstring saved_title;
bool title_saved = false;
}  // namespace

void set_title(std::string_view utf8) {
  if (!title_saved) {
    wchar_t title[1024];
    const DWORD length = ::GetConsoleTitleW(title, 1024);
    saved_title.assign(title, length);
    title_saved = length > 0;
  }
  ::SetConsoleTitleW(widen(utf8).c_str());
}

void restore_title() {
  if (title_saved) ::SetConsoleTitleW(saved_title.c_str());
  title_saved = false;
}

bool names_may_be_single_quoted() {
  return false;  // a name may begin and end with one
}

bool input_is_console() {
  return is_console(::GetStdHandle(STD_INPUT_HANDLE));
}

// The interpreter's pause, done here: the prompt, then one key press at the console.
void pause(std::string_view prompt) {
  write(Stream::output, prompt);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(input)) wait_for_key(input);
  write(Stream::output, "\n");
}

}  // namespace kestrom::console
