// The Windows console: the command interpreter sizes the window and pauses, kernel32 sets the
// title. The console's code page is left as the user has it; the texts are GBK.
#include "kestrom/platform/console.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace kestrom::console {

namespace {

// What the program wrote must be on the console before the interpreter writes to it.
void run_command(const char* command) {
  std::cout.flush();
  std::fflush(stdout);
  std::system(command);
}

}  // namespace

Encoding text_encoding() {
  return Encoding::gbk;
}

void resize_window() {
  run_command("mode con cols=30 lines=16");
}

void set_title(std::string_view title) {
  ::SetConsoleTitleA(std::string(title).c_str());
}

void pause(std::string_view /*prompt: the interpreter shows its own*/) {
  run_command("pause");
}

}  // namespace kestrom::console
