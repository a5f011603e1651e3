// Files through POSIX descriptors. An output replaces its old file only once it is complete, and
// acts as the shell's ">" would have: refused where ">" is refused, keeping the old file's
// permissions, owner and group. Where the system has unnamed files (Linux's O_TMPFILE), it is
// written unnamed and named only when complete, so no death leaves a part of it behind; elsewhere
// it is written under a temporary name that a stop signal removes.
#include "kestrom/platform/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "process_state.hpp"
#include "stop_signals.hpp"

namespace kestrom::files {

namespace {

Reason reason_of(int error) {
  switch (error) {
    case ENOENT:
      return Reason::not_found;
    case ENOTDIR:
      return Reason::no_such_folder;  // a file stands where the path has a folder
    case EACCES:
    case EPERM:
      return Reason::permission_denied;
    case EROFS:
      return Reason::read_only_file_system;
    case ENAMETOOLONG:
      return Reason::path_too_long;
    case ELOOP:
      return Reason::link_loop;
    case EISDIR:
      return Reason::is_directory;
    case ENOSPC:
    case EDQUOT:
      return Reason::disk_full;
    case EFBIG:
      return Reason::file_too_large;
    case EBADF:
      return Reason::bad_descriptor;
    case EPIPE:
      return Reason::broken_pipe;
    default:
      return Reason::other;
  }
}

[[noreturn]] void fail(Operation operation, int error = errno) {
  throw FileError(operation, reason_of(error));
}

FileId id_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          S_ISREG(st.st_mode)};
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

// "Not found" is the file's own absence only where its folder is there; a missing folder is
// said to be the folder's (a file where a folder should be is ENOTDIR).
[[noreturn]] void fail_at(Operation operation, const std::string& path, int error = errno) {
  struct stat st;
  if (error == ENOENT && ::stat(directory_of(path).c_str(), &st) != 0) {
    throw FileError(operation, Reason::no_such_folder);
  }
  fail(operation, error);
}

[[noreturn]] void fail(Operation operation, Reason reason) {
  throw FileError(operation, reason);
}

// A path that is a descriptor's by name: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N or /proc/<this process>/fd/N.
std::optional<int> descriptor_named(std::string_view path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"), std::string_view(own)}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = path.substr(prefix.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return fd;
  }
  return std::nullopt;
}

// Doubled slashes and "." components folded away, as the system reads the path.
std::string folded(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  if (path.starts_with('/')) out.push_back('/');
  while (!path.empty()) {
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, end);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      out.append(part.data(), part.size());
    }
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  if (out.empty()) out.push_back('.');
  return out;
}

// The descriptor that a path such as /dev/stdout, /dev/fd/63 (a process substitution) or
// /proc/self/fd/4 names, spelled any way and reached through any links, which are followed one
// at a time. Such a path is the shell's stream, used as it is, like "-": opening it anew would
// start a file over at its beginning, and replacing it would replace the file.
std::optional<int> descriptor_of(const std::string& path) {
  std::string at = folded(path);
  for (int hop = 0; hop < 40; ++hop) {
    if (const auto fd = descriptor_named(at)) return fd;
    // The first link on the way is replaced by what it points to.
    bool followed = false;
    for (std::size_t end = at.find('/', 1);; end = at.find('/', end + 1)) {
      const std::string prefix = at.substr(0, end);
      struct stat st;
      if (::lstat(prefix.c_str(), &st) != 0) return std::nullopt;
      if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t size = ::readlink(prefix.c_str(), target, sizeof target);
        if (size <= 0) return std::nullopt;
        const std::string to(target, static_cast<std::size_t>(size));
        const std::string rest = end == std::string::npos ? "" : at.substr(end);
        std::string next = to.front() == '/' ? std::string() : directory_of(prefix).append("/");
        next.append(to).append(rest);
        at = folded(next);
        followed = true;
        break;
      }
      if (end == std::string::npos) break;
    }
    if (!followed) return std::nullopt;
  }
  return std::nullopt;
}

// A copy of a descriptor the shell passed on, refused when it is not open, or not open the way
// it is to be used.
int duplicate(int fd, Operation operation) {
  if (process::standard_descriptor_closed(fd)) fail(operation, Reason::bad_descriptor);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) fail(operation);
  const int mode = flags & O_ACCMODE;
  if (operation != Operation::write && mode == O_WRONLY) {
    fail(operation, Reason::not_open_for_reading);
  }
  if (operation == Operation::write && mode == O_RDONLY) {
    fail(operation, Reason::not_open_for_writing);
  }
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) fail(operation);
  return copy;
}

// The file a path leads to through its links, so that replacing it keeps the links.
std::string resolve_links(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) fail(Operation::write);
  return resolved;
}

// A run stopped by a signal removes its named temporary file before it ends; the programs write
// one output at a time, so one path is kept.
char pending_temp[PATH_MAX];
volatile std::sig_atomic_t temp_pending = 0;

void remove_pending_temp() {
  if (temp_pending) ::unlink(pending_temp);
}

using posix::kStopSignals;

void install_signal_handlers() {
  static const bool installed = [] {
    posix::on_stop(remove_pending_temp);
    // A file-size limit is then a write error with its reason, not a silent death.
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

// Keeps the stop signals away while a temporary file is named and noted.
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

// ".NAME.<digits>.tmp" beside the target, within NAME_MAX: a long NAME is cut, at a character.
std::string temporary_name(const std::string& target, std::uint64_t number) {
  constexpr std::size_t kMaxStem = NAME_MAX - 16;
  std::string base = base_name_of(target);
  if (base.size() > kMaxStem) {
    std::size_t cut = kMaxStem;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return directory_of(target) + "/." + base + "." + std::to_string(number % 1000000000) + ".tmp";
}

// Makes a new name for the file: `make(name)` returns 0 or an errno value, EEXIST to try again.
// @return the name; empty when it could not be made, with errno saying why
template <typename Make>
std::string new_temporary_name(const std::string& target, Make make) {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_name(target, random());
    if (temp.size() >= sizeof pending_temp) fail(Operation::write, ENAMETOOLONG);
    const SignalsHeld held;
    const int error = make(temp);
    if (error == 0) {
      std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
      temp_pending = 1;
      return temp;
    }
    if (error != EEXIST) {
      errno = error;
      return {};
    }
  }
  errno = EEXIST;
  return {};
}

// In a folder with the sticky bit (/tmp), only the file's owner, the folder's owner and root may
// rename over a file.
bool sticky_folder_forbids(const std::string& folder, const struct stat& file) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_ISVTX)) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && st.st_uid != me;
}

// The mode that writing into the file through ">" leaves it with: the kernel takes set-user-ID
// away from a writer without the privilege to keep it (root has it), and set-group-ID where the
// group may execute.
mode_t mode_after_writing(mode_t mode) {
  mode &= 07777;
  if (::geteuid() == 0) return mode;
  mode &= ~S_ISUID;
  if (mode & S_IXGRP) mode &= ~S_ISGID;
  return mode;
}

// File systems without modes and owners say so with one of these, for a file of our own.
bool no_modes_here(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// The old file's extended attributes on the new one: its ACL, user.* attributes and security
// label, as cp --preserve=all keeps them. Where the ACL cannot be kept, the new file's group
// class gets no access, rather than the ACL's mask that the mode bits hold: never more open
// than the old file was.
// @return whether every attribute was kept
bool copy_extended_attributes(const std::string& from, int to, mode_t mode) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size == 0 || (size < 0 && (errno == ENOTSUP || errno == ENOSYS))) return true;
  std::string names(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size < 0 || (size = ::listxattr(from.c_str(), names.data(), names.size())) < 0) {
    return false;
  }
  names.resize(static_cast<std::size_t>(size));
  bool all_kept = true;
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    std::string value;
    ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length > 0) {
      value.resize(static_cast<std::size_t>(length));
      length = ::getxattr(from.c_str(), name, value.data(), value.size());
    }
    if (length >= 0 &&
        ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0) == 0) {
      continue;
    }
    all_kept = false;
    if (name == kAccessAcl) (void)::fchmod(to, mode & 07707);
  }
  return all_kept;
}

// File systems without unnamed files say so with one of these.
bool no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

void sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot
  const int error = errno;
  ::close(fd);
  if (!synced) fail(Operation::write, error);
}

}  // namespace

std::optional<FileId> file_id(const std::string& path) {
  struct stat st;
  if (const auto fd = descriptor_of(path)) {
    if (::fstat(*fd, &st) != 0) return std::nullopt;
  } else if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return id_of(st);
}

struct InputFile::State {
  State(int descriptor, bool owns) : fd(descriptor), owned(owns) {
    // A regular file can be read anywhere, from where its descriptor stands: standard input
    // may have been read into before.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(fd, 0, SEEK_CUR);
      if (at >= 0) start = static_cast<std::uint64_t>(at);
    }
  }
  ~State() {
    // Read anywhere, the descriptor never moved: it is left where reading in order would have
    // left it, after the last byte read, for whoever reads the stream next.
    const std::uint64_t read_to = furthest.load();
    if (start && read_to > 0) ::lseek(fd, static_cast<off_t>(*start + read_to), SEEK_SET);
    if (owned) ::close(fd);
  }
  int fd;
  bool owned;
  std::optional<std::uint64_t> start;
  std::atomic<std::uint64_t> furthest{0};  // the end of the bytes read_at read, from start
};

InputFile::InputFile(const std::string& path) {
  const auto descriptor = descriptor_of(path);
  const int fd = descriptor ? duplicate(*descriptor, Operation::open)
                            : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_at(Operation::open, path);
  state_ = std::make_unique<State>(fd, true);
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(Operation::open);
  if (S_ISDIR(st.st_mode)) fail(Operation::open, EISDIR);
}

InputFile::InputFile(StandardStream) {
  if (process::standard_descriptor_closed(STDIN_FILENO)) {
    fail(Operation::open, Reason::bad_descriptor);
  }
  state_ = std::make_unique<State>(STDIN_FILENO, false);
}

InputFile::~InputFile() = default;

std::size_t InputFile::read(std::span<char> buf) {
  for (;;) {
    const ssize_t got = ::read(state_->fd, buf.data(), buf.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(Operation::read);
  }
}

bool InputFile::readable_anywhere() const {
  return state_->start.has_value();
}

std::size_t InputFile::read_at(std::uint64_t offset, std::span<char> buf) {
  if (!state_->start) return ByteSource::read_at(offset, buf);
  std::size_t filled = 0;
  while (filled < buf.size()) {
    const auto at = static_cast<off_t>(*state_->start + offset + filled);
    const ssize_t got = ::pread(state_->fd, buf.data() + filled, buf.size() - filled, at);
    if (got == 0) break;
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      fail(Operation::read);
    }
  }
  const std::uint64_t end = offset + filled;
  std::uint64_t seen = state_->furthest.load();
  while (seen < end && !state_->furthest.compare_exchange_weak(seen, end)) {
  }
  return filled;
}

bool InputFile::text_mode() const {
  return false;  // bytes are bytes here
}

void InputFile::ended_at_ctrl_z(std::uint64_t, bool) {}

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

std::string full_path(const std::string& path) {
  if (path.starts_with('/')) return folded(path);
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  return folded(std::string(here) + "/" + path);
}

bool is_full_existing_path(const std::string& path) {
  struct stat st;
  return path.starts_with('/') && ::stat(path.c_str(), &st) == 0;
}

bool is_in_folder(const std::string& path, const std::string& folder) {
  const auto in = file_id(directory_of(full_path(path)));
  const auto expected = file_id(folder);
  return in && expected && *in == *expected;
}

std::optional<FileId> standard_input_id() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) return std::nullopt;
  return id_of(st);
}

namespace {

// The calls below are Linux's; other systems go the portable way: a named temporary file, and
// the fsync at the end doing all the writing back.

// Opens an unnamed file in the target's folder, where the system has them: out.unnamed says
// whether it did, and errno why not.
template <typename State>
void open_unnamed(State& out) {
#ifdef O_TMPFILE
  out.fd = ::open(directory_of(out.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  out.unnamed = out.fd >= 0;
#else
  errno = EOPNOTSUPP;
  out.unnamed = false;
#endif
}

// Gives an unnamed file the name `temp`: 0, or an errno value.
int name_unnamed([[maybe_unused]] int fd, [[maybe_unused]] const std::string& temp) {
#ifdef O_TMPFILE
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
      ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;
  }
  return errno;
#else
  return EOPNOTSUPP;  // never unnamed here
#endif
}

// Asks the kernel to start writing [from, from + size) back: a hint, where there is one.
void start_writeback([[maybe_unused]] int fd, [[maybe_unused]] std::uint64_t from,
                     [[maybe_unused]] std::uint64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(size),
                          SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace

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
  bool replacing = false;  // false: written in place
  std::uint64_t written = 0;
  std::uint64_t flushed = 0;  // where the writeback already asked for ends
  bool unnamed = false;       // an O_TMPFILE file, named at commit
  bool attributes_lost = false;
  std::string target;
  std::string temp;  // the temporary file's name, once it has one
};

OutputFile::OutputFile(const std::string& path) : state_(std::make_unique<State>()) {
  install_signal_handlers();
  State& out = *state_;
  if (const auto descriptor = descriptor_of(path)) {
    out.fd = duplicate(*descriptor, Operation::write);
    return;
  }
  out.target = resolve_links(path);
  struct stat st;
  const bool exists = ::stat(out.target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail(Operation::write, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    out.fd = ::open(out.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) fail(Operation::write);
    return;
  }
  // Where ">" would be refused, so is the replacing, before anything is converted; and where
  // ">" could write but the rename would be refused, too.
  if (exists && ::access(out.target.c_str(), W_OK) != 0) fail(Operation::write);
  if (exists && sticky_folder_forbids(directory_of(out.target), st)) {
    fail(Operation::write, Reason::sticky_folder);
  }
  out.replacing = true;
  open_unnamed(out);
  if (!out.unnamed && no_unnamed_files(errno)) {
    out.temp = new_temporary_name(out.target, [&](const std::string& temp) {
      out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      return out.fd >= 0 ? 0 : errno;
    });
  }
  if (out.fd < 0) {
    // The file itself could be written, but it is replaced through its directory.
    if (errno == EACCES && exists) fail(Operation::write, Reason::directory_not_writable);
    fail_at(Operation::write, out.target);
  }
  if (exists) {
    // Owner and group as before, where this user may give them (root may; others may keep the
    // group if they belong to it); then the permissions, which a change of owner would clear.
    // Where neither is allowed, the new file is this user's, as a new file made by ">" would be.
    [[maybe_unused]] const bool owner_kept =
        ::fchown(out.fd, st.st_uid, st.st_gid) == 0 || ::fchown(out.fd, -1, st.st_gid) == 0;
    // A file system that has no modes (FAT through FUSE) says so; as cp does, go on without.
    const mode_t mode = mode_after_writing(st.st_mode);
    if (::fchmod(out.fd, mode) != 0 && !no_modes_here(errno)) fail(Operation::write);
    out.attributes_lost = !copy_extended_attributes(out.target, out.fd, mode);
  }
}

OutputFile::OutputFile(StandardStream) : state_(std::make_unique<State>()) {
  if (process::standard_descriptor_closed(STDOUT_FILENO)) {
    fail(Operation::write, Reason::bad_descriptor);
  }
  install_signal_handlers();
  state_->fd = STDOUT_FILENO;
  state_->owned = false;
}

OutputFile::~OutputFile() = default;

// Every few MiB the kernel is asked to start writing the new file back, so that the fsync at
// the end finds little left to do and the disk works while the conversion goes on.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

bool OutputFile::text_mode() const {
  return false;
}

void OutputFile::write_translated(std::string_view bytes) {
  write(bytes);
}

void OutputFile::write(std::string_view bytes) {
  State& out = *state_;
  while (!bytes.empty()) {
    const ssize_t put = ::write(out.fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(Operation::write);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    out.written += static_cast<std::uint64_t>(put);
  }
  if (out.replacing && out.written - out.flushed >= kWritebackStep) {
    start_writeback(out.fd, out.flushed, out.written - out.flushed);
    out.flushed = out.written;
  }
}

void OutputFile::commit() {
  State& out = *state_;
  // The data must be on disk before the rename makes them the file's, or a crash could leave
  // an empty file where the old one was.
  if (out.replacing && ::fsync(out.fd) != 0) fail(Operation::write);
  if (!out.owned) return;
  // A new output is linked straight to its name: no moment holds a copy under another name.
  if (out.unnamed && name_unnamed(out.fd, out.target) == 0) {
    const int fd = std::exchange(out.fd, -1);
    if (::close(fd) != 0) fail(Operation::write);
    sync_directory(directory_of(out.target));
    return;
  }
  if (out.unnamed) {
    // One there already is replaced through a temporary name, linked and then renamed: a
    // SIGKILL between the two leaves that whole copy behind.
    out.temp = new_temporary_name(
        out.target, [&](const std::string& temp) { return name_unnamed(out.fd, temp); });
    if (out.temp.empty()) fail_at(Operation::write, out.target);
  }
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0) fail(Operation::write);
  if (!out.replacing) return;
  if (::rename(out.temp.c_str(), out.target.c_str()) != 0) fail(Operation::write);
  out.temp.clear();
  temp_pending = 0;
  // The new name must be on disk too, or a power loss could bring the old file back.
  sync_directory(directory_of(out.target));
}

bool OutputFile::attributes_lost() const {
  return state_->attributes_lost;
}

}  // namespace kestrom::files
