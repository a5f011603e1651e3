// A terminal stands in for the Windows console: texts go out as the UTF-8 they are, the title
// through the terminal's escape sequence, the size stays, and the pause reads one key without
// waiting for Enter.
#include "kestrom/platform/console.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "stop_signals.hpp"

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

// The terminal's mode during the pause, put back on every way out: the key, a stop signal, and a
// suspension (Ctrl+Z), after which the pause goes on in raw mode again.
termios saved_mode;
termios raw_mode;
volatile sig_atomic_t raw = 0;

void restore_terminal() {
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
}

extern "C" void suspend(int) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction plain {
  }, ours{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(SIGTSTP, &plain, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stops here until the shell continues the program
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
  errno = saved_errno;
}

void wait_for_key() {
  if (::tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  static const bool registered = (posix::on_stop(restore_terminal), true);
  (void)registered;
  raw_mode = saved_mode;
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  struct sigaction on_suspend {
  }, before{};
  on_suspend.sa_handler = suspend;
  sigemptyset(&on_suspend.sa_mask);
  ::sigaction(SIGTSTP, &on_suspend, &before);
  raw = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode) == 0) {
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // An arrow or a function key sends several bytes; the rest must not reach the shell.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
  restore_terminal();
  raw = 0;
  ::sigaction(SIGTSTP, &before, nullptr);
}

// The window's title before ours, on the terminal's title stack (xterm's; terminals without one
// ignore the request).
volatile sig_atomic_t title_pushed = 0;

void pop_title() {
  if (title_pushed) (void)!::write(STDOUT_FILENO, "\033[23;0t", 7);
  title_pushed = 0;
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
  // A names file saved with a byte-order mark (Notepad's UTF-8) has it before the first name.
  static bool first = true;
  if (std::exchange(first, false) && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
  return line;
}

std::vector<std::string> arguments(int argc, char** argv) {
  return {argv, argv + argc};
}

bool started_from_explorer() {
  return false;
}

void enter_program_folder() {}

std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof path) return {};
  const std::string_view exe(path, static_cast<std::size_t>(size));
  return std::string(exe.substr(0, exe.find_last_of('/') + 1));
}

void resize_window() {}

void set_title(std::string_view utf8) {
  if (!::isatty(STDOUT_FILENO)) return;
  static const bool registered = (posix::on_stop(pop_title), true);
  (void)registered;
  if (!title_pushed) write(Stream::output, "\033[22;0t");
  title_pushed = 1;
  write(Stream::output, std::string("\033]0;").append(utf8).append("\a"));
}

void restore_title() {
  pop_title();
}

bool input_is_console() {
  return ::isatty(STDIN_FILENO) != 0;
}

bool names_may_be_single_quoted() {
  return true;  // terminals paste a dragged file so
}

void pause(std::string_view prompt) {
  write(Stream::output, prompt);
  if (::isatty(STDIN_FILENO)) wait_for_key();
  write(Stream::output, "\n");
}

}  // namespace kestrom::console
