// File names as a person types them at the console prompt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrom::cli {

// The longest name a prompt takes, in bytes.
inline constexpr std::size_t kMaxNameLength = 300009;

enum class NameStatus { ok, no_name, too_long, unclosed_quote };

struct Name {
  NameStatus status = NameStatus::no_name;
  std::string value;
};

// The whole typed line is the name, without the blanks around it, so names with spaces work as
// typed ("Kestrom - 副本", Explorer's name for a copy). A name in double quotes, as a Windows
// console pastes a dragged file, loses its quotes; so does one in single quotes, as Linux
// terminals paste it, where `single_quotes` says so.
// @param line a typed line without its line end; nullopt when the input ended before one
Name parse_name(const std::optional<std::string>& line, bool single_quotes);

// Reads the next typed line from the console and takes it as a name.
Name read_name();

// @return what is wrong with a name as typed; nothing when it can be used
std::optional<std::string> name_problem(const Name& name);

}  // namespace kestrom::cli
