#include "kestrom/cli/dialogue.hpp"

#include <iostream>
#include <memory>

#include "kestrom/convert.hpp"
#include "kestrom/platform/console.hpp"
#include "kestrom/platform/files.hpp"

namespace kestrom::cli {

namespace {

std::string file_problem(const files::FileError& error, const std::string& file) {
  using files::Operation;
  using files::Reason;
  const Text what = error.operation == Operation::open   ? Text::cannot_open
                    : error.operation == Operation::read ? Text::cannot_read
                                                         : Text::cannot_write;
  std::string message = text(what, file);
  switch (error.reason) {
    case Reason::not_found:
      return message.append(text(Text::because_not_found));
    case Reason::permission_denied:
      return message.append(text(Text::because_permission_denied));
    case Reason::is_directory:
      return message.append(text(Text::because_directory));
    case Reason::disk_full:
      return message.append(text(Text::because_disk_full));
    case Reason::other:
      break;
  }
  return message;
}

std::optional<std::string> line_problem(const Outcome& outcome, const std::string& input) {
  switch (outcome.fault) {
    case Fault::none:
      return std::nullopt;
    case Fault::nul_byte:
      return text(Text::nul_byte, input, outcome.line);
    case Fault::line_too_long:
      return text(Text::line_too_long, input, outcome.line);
    case Fault::not_cipher:
      return text(Text::not_cipher, input, outcome.line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> convert_file(const std::string& input, const std::string& output,
                                        Direction direction, Streams streams) {
  const bool standard_input = streams == Streams::dash_is_standard && input == "-";
  const bool standard_output = streams == Streams::dash_is_standard && output == "-";
  const std::string input_name = standard_input ? std::string(text(Text::standard_input)) : input;
  const std::string output_name =
      standard_output ? std::string(text(Text::standard_output)) : output;
  try {
    // The input is opened first, so a missing one is reported before anything is created.
    const auto source = standard_input ? std::make_unique<files::InputFile>(files::StandardStream{})
                                       : std::make_unique<files::InputFile>(input);
    const std::optional<files::FileId> in = source->id();
    const std::optional<files::FileId> out =
        standard_output ? files::standard_output_id() : files::file_id(output);
    if (in && out && *in == *out) return text(Text::same_file, output_name);
    const auto sink = standard_output ? std::make_unique<files::OutputFile>(files::StandardStream{})
                                      : std::make_unique<files::OutputFile>(output);
    const Outcome outcome =
        direction == Direction::encrypt ? encrypt(*source, *sink) : decrypt(*source, *sink);
    if (outcome.fault != Fault::none) return line_problem(outcome, input_name);
    sink->commit();
    return std::nullopt;
  } catch (const files::FileError& error) {
    // Opening and reading concern the input, writing the output.
    return file_problem(error,
                        error.operation == files::Operation::write ? output_name : input_name);
  }
}

std::optional<std::string> name_problem(const Name& name) {
  switch (name.status) {
    case NameStatus::ok:
      return std::nullopt;
    case NameStatus::no_name:
      return std::string(text(Text::no_name));
    case NameStatus::too_long:
      return std::string(text(Text::name_too_long));
    case NameStatus::unclosed_quote:
      return std::string(text(Text::unclosed_quote));
  }
  return std::nullopt;
}

void say(std::string_view text) {
  std::cout << text << std::endl;
}

void complain(std::string_view error) {
  std::cerr << error << std::endl;
}

int end_dialogue(bool failed) {
  say(Text::attribution);
  console::pause(text(Text::pause_prompt));
  return failed ? 1 : 0;
}

}  // namespace kestrom::cli
