// A terminal stands in for the Windows console: it gets the title through its escape sequence,
// keeps its size, and the pause reads one key without waiting for Enter.
#include "kestrom/platform/console.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace kestrom::console {

Encoding text_encoding() {
  return Encoding::utf8;
}

void resize_window() {}

void set_title(std::string_view title) {
  if (!::isatty(STDOUT_FILENO)) return;
  std::cout << "\033]0;" << title << '\a' << std::flush;
}

namespace {

void wait_for_key() {
  termios saved;
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

void pause(std::string_view prompt) {
  std::cout << prompt << std::flush;
  if (::isatty(STDIN_FILENO)) wait_for_key();
  std::cout << std::endl;
}

}  // namespace kestrom::console
