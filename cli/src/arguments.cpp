#include "kestrom/cli/arguments.hpp"

#include <iostream>
#include <string_view>
#include <vector>

#include "kestrom/version.hpp"

namespace kestrom::cli {

namespace {

const char* program_name(Direction direction) {
  return direction == Direction::encrypt ? "encryptor" : "decryptor";
}

Arguments bad_usage(std::string problem) {
  Arguments arguments;
  arguments.mode = Arguments::Mode::bad_usage;
  arguments.problem = std::move(problem);
  return arguments;
}

}  // namespace

Arguments parse_arguments(int argc, const char* const* argv, Direction direction) {
  std::vector<std::string> names;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg == "-" || !arg.starts_with('-')) {
      names.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      return {Arguments::Mode::help, {}, {}, {}};
    } else if (arg == "-V" || arg == "--version") {
      return {Arguments::Mode::version, {}, {}, {}};
    } else {
      return bad_usage(text(Text::unknown_option, arg));
    }
  }
  if (argc <= 1) return {};
  if (names.size() > 2) return bad_usage(std::string(text(Text::too_many_arguments)));
  if (direction == Direction::encrypt) {
    if (names.empty()) return bad_usage(std::string(text(Text::no_name)));
    return {Arguments::Mode::convert, names[0], names.size() == 2 ? names[1] : "Kestrom", {}};
  }
  if (names.empty()) return bad_usage(std::string(text(Text::no_name)));
  if (names.size() == 1) return bad_usage(std::string(text(Text::missing_output_name)));
  return {Arguments::Mode::convert, names[0], names[1], {}};
}

int run_arguments(const Arguments& arguments, Direction direction) {
  const bool encrypting = direction == Direction::encrypt;
  const Text usage = encrypting ? Text::encryptor_usage : Text::decryptor_usage;
  switch (arguments.mode) {
    case Arguments::Mode::help:
      std::cout << text(usage) << '\n'
                << text(encrypting ? Text::encryptor_help : Text::decryptor_help) << std::endl;
      return 0;
    case Arguments::Mode::version:
      std::cout << program_name(direction) << ' ' << KESTROM_VERSION << std::endl;
      return 0;
    case Arguments::Mode::bad_usage:
      std::cerr << program_name(direction) << ": " << arguments.problem << '\n'
                << text(usage) << std::endl;
      return 2;
    case Arguments::Mode::convert:
      if (const auto error = convert_file(arguments.input, arguments.output, direction,
                                          Streams::dash_is_standard)) {
        std::cerr << program_name(direction) << ": " << *error << std::endl;
        return 1;
      }
      return 0;
    case Arguments::Mode::dialogue:
      break;
  }
  return 2;
}

}  // namespace kestrom::cli
