// The programs run as real processes, with their streams in files and their memory measured.
#include "support/process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace kestrom::testing {

// Starts a program in a child process whose three standard streams are files in a directory of its
// own, and collects them once it ends. The constructor writes the input and forks, wait() reaps
// the child and reads the results, and the destructor kills a child not yet waited for. pid_
// carries that state between them: it is positive only while there is a child to reap.
Process::Process(const std::string& program, const std::filesystem::path& dir,
                 std::string_view input, const std::vector<std::string>& args, User user) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrom-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  streams_ = pattern;
  write_file(streams_ / "in", input);
  const std::string in = (streams_ / "in").string();
  const std::string out = (streams_ / "out").string();
  const std::string err = (streams_ / "err").string();

  // Built before the fork, so that the child has no argument list to allocate between fork and
  // exec.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Opened before the user changes, since mkdtemp makes the directory for its owner alone; a
    // setup step that fails shows as exit status 127.
    const int fd_in = ::open(in.c_str(), O_RDONLY);
    const int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd_in < 0 || fd_out < 0 || fd_err < 0 || ::chdir(dir.c_str()) != 0 ||
        ::dup2(fd_in, 0) < 0 || ::dup2(fd_out, 1) < 0 || ::dup2(fd_err, 2) < 0) {
      ::_exit(127);
    }
    // The user id goes last: once root is given up, the process may no longer change its groups.
    constexpr uid_t kNobody = 65534;
    if (user == User::unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(127);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
}

Process::~Process() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  std::error_code ignored;
  std::filesystem::remove_all(streams_, ignored);
}

ProcessResult Process::wait() {
  int wstatus = 0;
  struct rusage usage {};
  while (::wait4(pid_, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  // Tells the destructor that nothing is left to kill; the system may give the old number to
  // another process.
  pid_ = -1;
  ProcessResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.peak_kib = usage.ru_maxrss;
  result.out = read_file(streams_ / "out");
  result.err = read_file(streams_ / "err");
  return result;
}

ProcessResult run_program(const std::string& program, const std::filesystem::path& dir,
                          std::string_view input, const std::vector<std::string>& args, User user) {
  return Process(program, dir, input, args, user).wait();
}

}  // namespace kestrom::testing
