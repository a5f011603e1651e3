// One file converted into another, with what went wrong in words for the person who asked.
#pragma once

#include <optional>
#include <string>

#include "kestrom/cli/program.hpp"

namespace kestrom::cli {

// Whether "-" names standard input and output (on the command line) or a file (in the dialogue).
enum class Streams { dash_is_file, dash_is_standard };

struct Conversion {
  std::string input;
  std::string output;
  Direction direction = Direction::encrypt;
  Streams streams = Streams::dash_is_file;
  unsigned threads = 0;  // 1 for the plain single-thread path; 0 for the machine's cores
};

struct ConversionReport {
  std::optional<std::string> error;    // what went wrong, naming the file and line
  std::optional<std::string> warning;  // converted, but something of the old output not kept
};

// Converts the file `input` into the file `output`, which changes only when the whole
// conversion succeeds.
ConversionReport convert_file(const Conversion& conversion);

}  // namespace kestrom::cli
