// The command line: with no arguments the programs hold their dialogue; with file names they
// convert without it, for scripts and pipes.
#pragma once

#include <string>

#include "kestrom/cli/dialogue.hpp"

namespace kestrom::cli {

struct Arguments {
  enum class Mode { dialogue, convert, help, version, bad_usage };
  Mode mode = Mode::dialogue;
  std::string input;
  std::string output;
  std::string problem;  // what is wrong, for bad_usage
};

// encryptor [FILE [CIPHER]] (CIPHER "Kestrom" by default), decryptor [CIPHER OUTPUT],
// -h/--help, -V/--version; "--" ends the options.
Arguments parse_arguments(int argc, const char* const* argv, Direction direction);

// Does what the arguments ask, for every mode but the dialogue, and gives the exit status:
// 0 done, 1 a conversion failed, 2 bad usage.
int run_arguments(const Arguments& arguments, Direction direction);

}  // namespace kestrom::cli
