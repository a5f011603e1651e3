// Texts on the console's streams, through the console layer.
#include "kestrom/cli/say.hpp"

#include <string>

#include "kestrom/platform/console.hpp"

namespace kestrom::cli {

bool say(std::string_view text) {
  return console::write(console::Stream::output, std::string(text).append("\n"));
}

void complain(std::string_view error) {
  console::write(console::Stream::error, std::string(error).append("\n"));
}

}  // namespace kestrom::cli
