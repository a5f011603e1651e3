// The console dialogue: the window and its title, the prompts, the conversion, the pause.
#pragma once

#include "kestrom/cli/arguments.hpp"
#include "kestrom/cli/program.hpp"

namespace kestrom::cli {

// From the window's size to the pause, with the exit status. A file dropped on the program is
// the first answer.
int run_dialogue(const Program& program, const Arguments& arguments);

}  // namespace kestrom::cli
