// Each program described once: its name, its dialogue's texts, its default output and its help.
// The command line, the dialogue and the help all read these tables.
#pragma once

#include <optional>
#include <string_view>

#include "kestrom/cli/texts.hpp"

namespace kestrom::cli {

enum class Direction { encrypt, decrypt };

// The encryptor's output when none is named: in the current folder, as the dialogue tells.
inline constexpr std::string_view kCipherFileName = "Kestrom";

struct Program {
  std::string_view name;
  Direction direction;
  Text title;
  Text ask_input;
  // Asked after the input; without it the output is default_output.
  std::optional<Text> ask_output;
  // The output when the command line names none; without it, one must be named.
  std::optional<std::string_view> default_output;
  std::optional<Text> working;   // said once the names are known
  std::optional<Text> finished;  // said when the conversion succeeded
  // A blank line after what the conversion came to, before the attribution.
  bool blank_line_after_outcome;
  Text usage;
  Text help;
};

inline constexpr Program kEncryptor{
    .name = "encryptor",
    .direction = Direction::encrypt,
    .title = Text::encryptor_title,
    .ask_input = Text::ask_text_file,
    .ask_output = std::nullopt,
    .default_output = kCipherFileName,
    .working = Text::encrypting,
    .finished = Text::encrypted,
    .blank_line_after_outcome = true,
    .usage = Text::encryptor_usage,
    .help = Text::encryptor_help,
};

inline constexpr Program kDecryptor{
    .name = "decryptor",
    .direction = Direction::decrypt,
    .title = Text::decryptor_title,
    .ask_input = Text::ask_cipher_file,
    .ask_output = Text::ask_output_file,
    .default_output = std::nullopt,
    .working = std::nullopt,
    .finished = std::nullopt,
    .blank_line_after_outcome = false,
    .usage = Text::decryptor_usage,
    .help = Text::decryptor_help,
};

// The dialogue takes the output from one or the other.
static_assert(kEncryptor.ask_output || kEncryptor.default_output);
static_assert(kDecryptor.ask_output || kDecryptor.default_output);

// The whole program: the command line, or the dialogue; the exit status.
int run_program(int argc, char** argv, const Program& program);

}  // namespace kestrom::cli
