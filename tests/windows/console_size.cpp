// A helper for the tests at Wine's console: prints the size of the console's buffer and window,
// which the programs set to 30 columns by 16 lines.
#include <windows.h>

#include <cstdio>

int main() {
  const HANDLE out =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(out, &info)) return 1;
  std::printf("buffer %d x %d, window %d x %d\n", info.dwSize.X, info.dwSize.Y,
              info.srWindow.Right - info.srWindow.Left + 1,
              info.srWindow.Bottom - info.srWindow.Top + 1);
  return 0;
}
