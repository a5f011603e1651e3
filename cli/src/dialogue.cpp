// The console dialogue, the same for both programs but for what their tables say.
#include "kestrom/cli/dialogue.hpp"

#include <optional>
#include <string>

#include "kestrom/cli/conversion.hpp"
#include "kestrom/cli/names.hpp"
#include "kestrom/cli/say.hpp"
#include "kestrom/platform/console.hpp"
#include "kestrom/platform/files.hpp"

namespace kestrom::cli {

namespace {

// The first answer: typed, or the file dropped on the program.
Name first_name(const Arguments& arguments, Text prompt) {
  if (arguments.mode == Arguments::Mode::dropped) return {NameStatus::ok, arguments.input};
  say(prompt);
  return read_name();
}

void start_dialogue(Text title) {
  console::resize_window();
  console::set_title(text(title));
}

int end_dialogue(const std::optional<std::string>& error) {
  say(Text::attribution);
  console::pause(text(Text::pause_prompt));
  console::restore_title();
  return error ? 1 : 0;
}

// Redirected, the dialogue reads its names from standard input; a file that is that same stream
// would be read from wherever the names end, or not at all.
std::optional<std::string> shared_with_names(const std::string& input) {
  if (console::input_is_console()) return std::nullopt;
  const auto names = files::standard_input_id();
  const auto file = files::file_id(input);
  if (names && file && *names == *file) return text(Text::input_is_dialogue_input, input);
  return std::nullopt;
}

// The names asked for, then the conversion: what went wrong, or nothing.
std::optional<std::string> ask_and_convert(const Program& program, const Arguments& arguments) {
  if (arguments.mode == Arguments::Mode::too_many_dropped) {
    return std::string(text(Text::too_many_dropped));
  }
  const Name input = first_name(arguments, program.ask_input);
  if (auto problem = name_problem(input)) return problem;
  std::string output(program.default_output.value_or(""));
  if (program.ask_output) {
    say(*program.ask_output);
    const Name typed = read_name();
    if (auto problem = name_problem(typed)) return problem;
    output = typed.value;
  }
  if (program.working) say(*program.working);
  if (auto problem = shared_with_names(input.value)) return problem;
  const ConversionReport report = convert_file({.input = input.value,
                                                .output = output,
                                                .direction = program.direction,
                                                .streams = Streams::dash_is_file,
                                                .threads = 0});
  if (report.warning) complain(*report.warning);
  return report.error;
}

// The finished text says the output is beside the program; where it is not (started from a
// prompt in another folder), one more line says where it is.
void tell_where_it_went(const std::string& output) {
  if (files::is_in_folder(output, console::program_folder())) return;
  say(text(Text::written_to, files::full_path(output)));
}

}  // namespace

int run_dialogue(const Program& program, const Arguments& arguments) {
  start_dialogue(program.title);
  const std::optional<std::string> error = ask_and_convert(program, arguments);
  if (error) {
    complain(*error);
  } else if (program.finished) {
    say(*program.finished);
    if (!program.ask_output) tell_where_it_went(std::string(*program.default_output));
  }
  if (program.blank_line_after_outcome) say("");
  return end_dialogue(error);
}

}  // namespace kestrom::cli
