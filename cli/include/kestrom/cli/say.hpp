// The one way texts reach the person: a line on standard output, or on standard error.
#pragma once

#include <string_view>

#include "kestrom/cli/texts.hpp"

namespace kestrom::cli {

// Shows a text and a line end on standard output.
// @return false when the text could not be written
bool say(std::string_view text);
inline bool say(Text id) {
  return say(text(id));
}
// Shows an error and a line end on standard error.
void complain(std::string_view error);

}  // namespace kestrom::cli
