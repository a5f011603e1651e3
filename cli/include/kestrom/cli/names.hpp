// File names as a person types them at the console prompt.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace kestrom::cli {

// The longest name a prompt takes, in bytes.
inline constexpr std::size_t kMaxNameLength = 300009;

enum class NameStatus { ok, no_name, too_long, unclosed_quote };

struct Name {
  NameStatus status = NameStatus::no_name;
  std::string value;
};

// Skips white space, then reads one word. A name that starts with a double quote runs to the
// closing quote on the same line instead, so that a path with spaces, pasted quoted by a Windows
// console, works. The character after the name is left in the stream.
Name read_name(std::istream& in);

}  // namespace kestrom::cli
