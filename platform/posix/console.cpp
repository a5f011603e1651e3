// A terminal stands in for the Windows console: texts go out as the UTF-8 they are, the title
// through the terminal's escape sequence, the size stays, and the pause reads one key without
// waiting for Enter.
#include "kestrom/platform/console.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kestrom::console {

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// One byte at a time: a name is short, and the bytes after it may be another reader's.
int read_byte() {
  unsigned char byte;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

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

bool write(Stream stream, std::string_view utf8) {
  return write_all(stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO, utf8);
}

std::optional<std::string> read_line(std::size_t limit) {
  std::string line;
  int byte = read_byte();
  if (byte < 0) return std::nullopt;
  for (; byte >= 0 && byte != '\n'; byte = read_byte()) {
    if (line.size() <= limit) line.push_back(static_cast<char>(byte));
  }
  return line;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

bool started_from_explorer() {
  return false;
}

void enter_program_folder() {}

void resize_window() {}

void set_title(std::string_view utf8) {
  if (!::isatty(STDOUT_FILENO)) return;
  write(Stream::output, std::string("\033]0;").append(utf8).append("\a"));
}

void pause(std::string_view prompt) {
  write(Stream::output, prompt);
  if (::isatty(STDIN_FILENO)) wait_for_key();
  write(Stream::output, "\n");
}

}  // namespace kestrom::console
