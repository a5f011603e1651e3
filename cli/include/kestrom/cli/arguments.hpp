// The command line: with no arguments the programs hold their dialogue; with file names they
// convert without it, for scripts and pipes. Started by Explorer, any argument is a file dropped
// on the program, which the dialogue then takes as its first answer.
#pragma once

#include <string>
#include <vector>

#include "kestrom/cli/program.hpp"

namespace kestrom::cli {

struct Arguments {
  enum class Mode { dialogue, dropped, too_many_dropped, convert, help, version, bad_usage };
  Mode mode = Mode::dialogue;
  std::string input;
  std::string output;
  std::string problem;   // what is wrong, for bad_usage
  unsigned threads = 0;  // 0: the machine's cores
};

// Whether the arguments are files dropped on the program: each one a full path that exists,
// which is all Explorer passes. (A shortcut, Win+R or "start" may pass anything.)
bool are_dropped_files(const std::vector<std::string>& args);

// PROGRAM [INPUT [OUTPUT]] (OUTPUT the program's default_output where it has one),
// -h/--help (and /?), -V/--version, -T/--threads N; "--" ends the options.
// @param args the program's name first, then its arguments
// @param dropped the arguments are files dropped on the program (are_dropped_files)
Arguments parse_arguments(const std::vector<std::string>& args, const Program& program,
                          bool dropped = false);

// Does what the arguments ask, for the modes without a dialogue, and gives the exit status:
// 0 done, 1 a conversion failed, 2 bad usage.
int run_arguments(const Arguments& arguments, const Program& program);

}  // namespace kestrom::cli
