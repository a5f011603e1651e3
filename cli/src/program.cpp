// A program's run: where it was started from, then the command line or the dialogue.
#include "kestrom/cli/program.hpp"

#include "kestrom/cli/arguments.hpp"
#include "kestrom/cli/dialogue.hpp"
#include "kestrom/platform/console.hpp"
#include "kestrom/platform/process.hpp"

namespace kestrom::cli {

int run_program(int argc, char** argv, const Program& program) {
  process::prepare();
  const bool from_explorer = console::started_from_explorer();
  // Explorer starts a program that files are dropped on in the user's profile folder; the
  // cipher file belongs beside the program, where the finished text says it is.
  if (from_explorer) console::enter_program_folder();
  const Arguments arguments =
      parse_arguments(console::arguments(argc, argv), program, from_explorer);
  switch (arguments.mode) {
    case Arguments::Mode::dialogue:
    case Arguments::Mode::dropped:
    case Arguments::Mode::too_many_dropped:
      return run_dialogue(program, arguments);
    default:
      return run_arguments(arguments, program);
  }
}

}  // namespace kestrom::cli
