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

// Converts the file `input` into the file `output`, which changes only when the whole
// conversion succeeds.
// @return what went wrong, naming the file and line; nothing on success
std::optional<std::string> convert_file(const Conversion& conversion);

}  // namespace kestrom::cli
