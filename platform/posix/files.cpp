#include "kestrom/platform/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace kestrom::files {

namespace {

Reason reason_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Reason::not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return Reason::permission_denied;
    case EISDIR:
      return Reason::is_directory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Reason::disk_full;
    default:
      return Reason::other;
  }
}

[[noreturn]] void fail(Operation operation, int error = errno) {
  throw FileError(operation, reason_of(error));
}

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path leads to through its links, so that replacing it keeps the links.
std::string resolve_links(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) fail(Operation::write);
  return resolved;
}

// A run stopped by a signal removes its temporary file before it ends; the programs write one
// output at a time, so one path is kept.
char pending_temp[PATH_MAX];
volatile std::sig_atomic_t temp_pending = 0;

extern "C" void remove_pending_temp(int signal) {
  if (temp_pending) ::unlink(pending_temp);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void install_signal_handlers() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = remove_pending_temp;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
    return true;
  }();
  (void)installed;
}

// Keeps the stop signals away while a temporary file is made and noted.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kStopSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

int create_exclusive(const std::string& target, mode_t mode, std::string& temp) {
  const std::string stem = directory_of(target) + "/." + base_name_of(target) + ".";
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem + std::to_string(random() % 1000000000) + ".tmp";
    if (temp.size() >= sizeof pending_temp) fail(Operation::write, ENAMETOOLONG);
    install_signal_handlers();
    const SignalsHeld held;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
      temp_pending = 1;
      return fd;
    }
    if (errno != EEXIST) fail(Operation::write);
  }
  fail(Operation::write, EEXIST);
}

}  // namespace

std::optional<FileId> file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return id_of(st);
}

struct InputFile::State {
  State(int descriptor, bool owns) : fd(descriptor), owned(owns) {}
  ~State() {
    if (owned) ::close(fd);
  }
  int fd;
  bool owned;
};

InputFile::InputFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(Operation::open);
  state_ = std::make_unique<State>(fd, true);
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(Operation::open);
  if (S_ISDIR(st.st_mode)) fail(Operation::open, EISDIR);
}

InputFile::InputFile(StandardStream) : state_(std::make_unique<State>(STDIN_FILENO, false)) {}

InputFile::~InputFile() = default;

std::size_t InputFile::read(std::span<char> buf) {
  for (;;) {
    const ssize_t got = ::read(state_->fd, buf.data(), buf.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(Operation::read);
  }
}

std::optional<FileId> InputFile::id() const {
  struct stat st;
  if (::fstat(state_->fd, &st) != 0) return std::nullopt;
  return id_of(st);
}

std::optional<InputFile::CutShort> InputFile::cut_short() const {
  return std::nullopt;  // bytes are bytes here: Ctrl-Z is one like any other
}

std::optional<FileId> standard_output_id() {
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
  return id_of(st);
}

struct OutputFile::State {
  ~State() { discard(); }
  void discard() noexcept {
    if (fd >= 0 && owned) ::close(fd);
    fd = -1;
    if (!temp.empty()) ::unlink(temp.c_str());
    temp.clear();
    temp_pending = 0;
  }

  int fd = -1;
  bool owned = true;
  std::string target;
  std::string temp;  // empty when writing in place
};

OutputFile::OutputFile(const std::string& path) : state_(std::make_unique<State>()) {
  State& out = *state_;
  out.target = resolve_links(path);
  struct stat st;
  const bool exists = ::stat(out.target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail(Operation::write, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    out.fd = ::open(out.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) fail(Operation::write);
    return;
  }
  out.fd = create_exclusive(out.target, 0666, out.temp);
  // The new file keeps the old one's permissions; a fresh one gets what the umask allows.
  if (exists && ::fchmod(out.fd, st.st_mode & 07777) != 0) fail(Operation::write);
}

OutputFile::OutputFile(StandardStream) : state_(std::make_unique<State>()) {
  state_->fd = STDOUT_FILENO;
  state_->owned = false;
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(state_->fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(Operation::write);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void OutputFile::commit() {
  State& out = *state_;
  const bool in_place = out.temp.empty();
  // The data must be on disk before the rename makes them the file's, or a crash could leave
  // an empty file where the old one was.
  if (!in_place && ::fsync(out.fd) != 0) fail(Operation::write);
  if (!out.owned) return;
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0) fail(Operation::write);
  if (in_place) return;
  if (::rename(out.temp.c_str(), out.target.c_str()) != 0) fail(Operation::write);
  out.temp.clear();
  temp_pending = 0;
}

}  // namespace kestrom::files
