// A program's run: where it was started from, then the command line or the dialogue.
#include "kestrom/cli/program.hpp"

#include <string>
#include <vector>

#include "kestrom/cli/arguments.hpp"
#include "kestrom/cli/dialogue.hpp"
#include "kestrom/cli/texts.hpp"
#include "kestrom/platform/console.hpp"
#include "kestrom/platform/process.hpp"

namespace kestrom::cli {

int run_program(int argc, char** argv, const Program& program) {
  process::prepare();
  const std::vector<std::string> args = console::arguments(argc, argv);
  // Alone on its console: a double-click or a drop, or a shortcut, Win+R or "start" with a
  // command line of their own.
  const bool alone = console::started_from_explorer();
  const bool dropped = alone && are_dropped_files(args);
  // Explorer starts a program in the user's profile folder; the cipher file belongs beside the
  // program, where the finished text says it is. A command line's names are the starting
  // folder's, so it stays.
  if (alone && (args.size() <= 1 || dropped)) console::enter_program_folder();
  const Arguments arguments = parse_arguments(args, program, dropped);
  switch (arguments.mode) {
    case Arguments::Mode::dialogue:
    case Arguments::Mode::dropped:
    case Arguments::Mode::too_many_dropped:
      return run_dialogue(program, arguments);
    default:
      break;
  }
  const int status = run_arguments(arguments, program);
  // The console closes with the program: what it said is left to be read first.
  if (alone) console::pause(text(Text::pause_prompt));
  return status;
}

}  // namespace kestrom::cli
