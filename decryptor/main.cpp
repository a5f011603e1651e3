// The decryptor: asks for a cipher file and an output file, and writes the text back.
#include <iostream>

#include "kestrom/cli/arguments.hpp"
#include "kestrom/cli/dialogue.hpp"
#include "kestrom/platform/console.hpp"

int main(int argc, char** argv) {
  using namespace kestrom;
  using cli::Text;

  const cli::Arguments arguments = cli::parse_arguments(argc, argv, cli::Direction::decrypt);
  if (arguments.mode != cli::Arguments::Mode::dialogue) {
    return cli::run_arguments(arguments, cli::Direction::decrypt);
  }

  console::resize_window();
  console::set_title(cli::text(Text::decryptor_title));
  cli::say(Text::ask_cipher_file);
  const cli::Name cipher = cli::read_name(std::cin);
  std::optional<std::string> error = cli::name_problem(cipher);
  if (!error) {
    cli::say(Text::ask_output_file);
    const cli::Name output = cli::read_name(std::cin);
    error = cli::name_problem(output);
    if (!error) error = cli::convert_file(cipher.value, output.value, cli::Direction::decrypt);
  }
  if (error) cli::complain(*error);
  return cli::end_dialogue(error.has_value());
}
