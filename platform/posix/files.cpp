#include "kestrom/platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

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

int create_exclusive(const std::string& target, mode_t mode, std::string& temp) {
  const std::string stem = directory_of(target) + "/." + base_name_of(target) + ".";
  std::random_device seed;
  std::mt19937_64 random(seed() ^ static_cast<std::uint64_t>(::getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem + std::to_string(random() % 1000000000) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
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

InputFile::InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) fail(Operation::open);
  struct stat st;
  int error = 0;
  if (::fstat(fd_, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  }
  if (error != 0) {
    ::close(fd_);
    fail(Operation::open, error);
  }
}

InputFile::~InputFile() {
  ::close(fd_);
}

std::size_t InputFile::read(std::span<char> buf) {
  for (;;) {
    const ssize_t got = ::read(fd_, buf.data(), buf.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) fail(Operation::read);
  }
}

FileId InputFile::id() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail(Operation::read);
  return id_of(st);
}

OutputFile::OutputFile(const std::string& path) : target_(resolve_links(path)) {
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) fail(Operation::write, EISDIR);
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail(Operation::write);
    return;
  }
  const bool replacing = ::stat(target_.c_str(), &st) == 0;
  fd_ = create_exclusive(target_, 0666, temp_);
  // The new file keeps the old one's permissions; a fresh one gets what the umask allows.
  if (replacing && ::fchmod(fd_, st.st_mode & 07777) != 0) {
    const int error = errno;
    discard();
    fail(Operation::write, error);
  }
}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(Operation::write);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void OutputFile::commit() {
  const bool in_place = temp_.empty();
  // The data must be on disk before the rename makes them the file's, or a crash could leave
  // an empty file where the old one was.
  if (!in_place && ::fsync(fd_) != 0) fail(Operation::write);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(Operation::write);
  if (in_place) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(Operation::write);
  temp_.clear();
}

}  // namespace kestrom::files
