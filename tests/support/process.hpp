// The programs run as real processes: input given, output, errors, status and memory taken back.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::testing {

struct ProcessResult {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  long peak_kib = 0;
  std::string out;
  std::string err;
};

enum class User { same, unprivileged };

// A program started in `dir` with `input` as its standard input; its output goes to files, so no
// size of input or output can dead-lock it. Run as root, User::unprivileged runs it as "nobody",
// for whom file permissions hold.
class Process {
 public:
  Process(const std::string& program, const std::filesystem::path& dir, std::string_view input,
          const std::vector<std::string>& args = {}, User user = User::same);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  ProcessResult wait();

 private:
  std::filesystem::path streams_;
  pid_t pid_ = -1;
};

// Runs a program in `dir` with `input` as its standard input and waits for it.
ProcessResult run_program(const std::string& program, const std::filesystem::path& dir,
                          std::string_view input, const std::vector<std::string>& args = {},
                          User user = User::same);

}  // namespace kestrom::testing
