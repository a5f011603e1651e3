// The encryptor: asks for a text file and writes its cipher text to "Kestrom".
#include <iostream>

#include "kestrom/cli/arguments.hpp"
#include "kestrom/cli/dialogue.hpp"
#include "kestrom/platform/console.hpp"

int main(int argc, char** argv) {
  using namespace kestrom;
  using cli::Text;

  const cli::Arguments arguments = cli::parse_arguments(argc, argv, cli::Direction::encrypt);
  if (arguments.mode != cli::Arguments::Mode::dialogue) {
    return cli::run_arguments(arguments, cli::Direction::encrypt);
  }

  console::resize_window();
  console::set_title(cli::text(Text::encryptor_title));
  cli::say(Text::ask_text_file);
  const cli::Name name = cli::read_name(std::cin);
  std::optional<std::string> error = cli::name_problem(name);
  if (!error) {
    cli::say(Text::encrypting);
    error = cli::convert_file(name.value, "Kestrom", cli::Direction::encrypt);
  }
  if (error) {
    cli::complain(*error);
  } else {
    cli::say(Text::encrypted);
  }
  cli::say("");
  return cli::end_dialogue(error.has_value());
}
