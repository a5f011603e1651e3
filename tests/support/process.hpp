#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::testing {

struct ProcessResult {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program in `dir` with `input` as its standard input and waits for it.
ProcessResult run_program(const std::string& program, const std::filesystem::path& dir,
                          std::string_view input, const std::vector<std::string>& args = {});

}  // namespace kestrom::testing
