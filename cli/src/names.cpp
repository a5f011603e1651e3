// Typed file names: read from the console, their blanks and quotes taken off, their problems named.
#include "kestrom/cli/names.hpp"

#include "kestrom/cli/texts.hpp"
#include "kestrom/platform/console.hpp"

namespace kestrom::cli {

namespace {

bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Name parse_name(const std::optional<std::string>& line, bool single_quotes) {
  if (!line) return {NameStatus::no_name, {}};
  if (line->size() > kMaxNameLength) return {NameStatus::too_long, {}};
  std::string_view name = trimmed(*line);
  for (const char quote : {'"', '\''}) {
    if (quote == '\'' && !single_quotes) break;
    if (!name.starts_with(quote)) continue;
    if (name.size() < 2 || !name.ends_with(quote)) return {NameStatus::unclosed_quote, {}};
    name = name.substr(1, name.size() - 2);
    break;
  }
  if (name.empty()) return {NameStatus::no_name, {}};
  return {NameStatus::ok, std::string(name)};
}

Name read_name() {
  return parse_name(console::read_line(kMaxNameLength), console::names_may_be_single_quoted());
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

}  // namespace kestrom::cli
