// The command line read, and the runs without a dialogue: help, version, usage and conversion.
#include "kestrom/cli/arguments.hpp"

#include <charconv>
#include <string_view>

#include "kestrom/cli/conversion.hpp"
#include "kestrom/cli/say.hpp"
#include "kestrom/platform/files.hpp"
#include "kestrom/version.hpp"

namespace kestrom::cli {

namespace {

// The empty last initializer is the problem text; threads is not listed and so keeps its default
// of 0.
Arguments with_mode(Arguments::Mode mode, std::string input = {}, std::string output = {}) {
  return {mode, std::move(input), std::move(output), {}};
}

Arguments bad_usage(std::string problem) {
  Arguments arguments = with_mode(Arguments::Mode::bad_usage);
  arguments.problem = std::move(problem);
  return arguments;
}

// 1 to 64 threads.
bool parse_threads(std::string_view count, unsigned& threads) {
  unsigned n = 0;
  // from_chars stops at the first character that is not a digit and still reports success, so the
  // end is compared too: "8x" yields 8 but is refused. A sign, a leading blank or an overflowing
  // number is refused as well.
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (error != std::errc() || end != count.data() + count.size() || n < 1 || n > 64) return false;
  // Written only after every check, so a refused count leaves the caller's value alone.
  threads = n;
  return true;
}

// Explorer passes every dropped file; there is no option among them.
Arguments dropped_files(const std::vector<std::string>& args) {
  // The first element is the program's name, so a size above 2 means at least two files. Reading
  // args[1] needs one file to be there, which are_dropped_files ensures by refusing an empty list.
  if (args.size() > 2) return with_mode(Arguments::Mode::too_many_dropped);
  return with_mode(Arguments::Mode::dropped, args[1]);
}

// Help and version are the programs' output too: a failed write fails the run.
int show_output(const Program& program, std::string_view output) {
  if (say(output)) return 0;
  complain(std::string(program.name) + ": " +
           text(Text::cannot_write, text(Text::standard_output)));
  return 1;
}

}  // namespace

bool are_dropped_files(const std::vector<std::string>& args) {
  // Without this the loop below would find nothing to object to, and a plain start would count as
  // a drop.
  if (args.size() <= 1) return false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!files::is_full_existing_path(args[i])) return false;
  }
  return true;
}

Arguments parse_arguments(const std::vector<std::string>& args, const Program& program,
                          bool dropped) {
  if (dropped) return dropped_files(args);
  std::vector<std::string> names;
  bool options_done = false;
  unsigned threads = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Only these spellings match: "-T4" goes on to the unknown option below. When the option is
    // repeated, the last count wins.
    if (!options_done && (arg == "-T" || arg == "--threads" || arg.starts_with("--threads="))) {
      std::string_view count;
      if (arg.starts_with("--threads=")) {
        count = arg.substr(10);
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like, so "-T --help" is a bad count and not a
        // request for help.
        count = args[++i];
      }
      // Reached by "-T" as the last argument, by "--threads=" with nothing after it, and by an
      // empty argument as the count.
      if (count.empty()) return bad_usage(std::string(text(Text::missing_threads)));
      if (!parse_threads(count, threads)) return bad_usage(text(Text::bad_threads, count));
      continue;
    }
    // A lone "-" is a name, and so is a path such as "/tmp/a", because only the exact "/?" is an
    // option. After "--" even "-h" is a name.
    if (options_done || arg == "-" || !(arg.starts_with('-') || arg == "/?")) {
      names.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help" || arg == "/?") {
      // Returns at once, so help wins over too many names, which are counted after the loop, but
      // not over a bad option that came earlier.
      return with_mode(Arguments::Mode::help);
    } else if (arg == "-V" || arg == "--version") {
      return with_mode(Arguments::Mode::version);
    } else {
      return bad_usage(text(Text::unknown_option, arg));
    }
  }
  // Only a bare start leads to the dialogue; "--" or a thread count alone falls through to the
  // missing name below.
  if (args.size() <= 1) return {};
  if (names.size() > 2) return bad_usage(std::string(text(Text::too_many_arguments)));
  if (names.empty()) return bad_usage(std::string(text(Text::no_name)));
  if (names.size() == 1 && !program.default_output) {
    return bad_usage(std::string(text(Text::missing_output_name)));
  }
  // The default can be dereferenced here: a single name without one has already been refused.
  Arguments convert =
      with_mode(Arguments::Mode::convert, names[0],
                names.size() == 2 ? names[1] : std::string(*program.default_output));
  convert.threads = threads;
  return convert;
}

int run_arguments(const Arguments& arguments, const Program& program) {
  const std::string name(program.name);
  switch (arguments.mode) {
    case Arguments::Mode::help:
      return show_output(program,
                         std::string(text(program.usage)) + "\n" + std::string(text(program.help)));
    case Arguments::Mode::version:
      return show_output(program, name + " " + KESTROM_VERSION);
    case Arguments::Mode::bad_usage:
      complain(name + ": " + arguments.problem + "\n" + std::string(text(program.usage)));
      return 2;
    case Arguments::Mode::convert: {
      const ConversionReport report = convert_file({.input = arguments.input,
                                                    .output = arguments.output,
                                                    .direction = program.direction,
                                                    .streams = Streams::dash_is_standard,
                                                    .threads = arguments.threads});
      // A warning goes with a finished conversion, so it does not change the exit status. Messages
      // go to standard error, which keeps them out of a cipher or text written to standard output.
      if (report.warning) complain(name + ": " + *report.warning);
      if (!report.error) return 0;
      complain(name + ": " + *report.error);
      return 1;
    }
    case Arguments::Mode::dialogue:
    case Arguments::Mode::dropped:
    case Arguments::Mode::too_many_dropped:
      break;
  }
  return 2;
}

}  // namespace kestrom::cli
