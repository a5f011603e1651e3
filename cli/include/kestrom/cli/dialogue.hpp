// What the two programs' console dialogues share: showing texts, converting the named files and
// ending the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrom/cli/names.hpp"
#include "kestrom/cli/texts.hpp"

namespace kestrom::cli {

enum class Direction { encrypt, decrypt };

struct Arguments;

// Whether "-" names standard input and output (on the command line) or a file (in the dialogue).
enum class Streams { dash_is_file, dash_is_standard };

// Converts the file `input` into the file `output`, which changes only when the whole
// conversion succeeds.
// @param threads 1 for the plain single-thread path; 0 for the machine's cores
// @return what went wrong, for the person at the console; nothing on success
std::optional<std::string> convert_file(const std::string& input, const std::string& output,
                                        Direction direction,
                                        Streams streams = Streams::dash_is_file,
                                        unsigned threads = 0);

// @return what is wrong with a name as typed; nothing when it can be used
std::optional<std::string> name_problem(const Name& name);

// Shows a text and a line end, on standard output or standard error.
// @return false when the text could not be written
bool say(std::string_view text);
inline bool say(Text id) {
  return say(text(id));
}
void complain(std::string_view error);

// The dialogues, from the window's size to the pause, with the exit status. A file dropped on the
// program is the first answer.
int encryptor_dialogue(const Arguments& arguments);
int decryptor_dialogue(const Arguments& arguments);

}  // namespace kestrom::cli
