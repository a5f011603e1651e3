// Typed file names: read from the console, their blanks and quotes taken off, their problems named.
#include "kestrom/cli/names.hpp"

#include "kestrom/cli/texts.hpp"
#include "kestrom/platform/console.hpp"

namespace kestrom::cli {

namespace {

bool is_blank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}

// The result points into the caller's characters, so these must outlive it. A string of blanks
// alone becomes empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// 'it'\''s.txt': single-quoted pieces joined by \', as terminals paste a name with a quote in
// it, taken as the shell takes it.
std::optional<std::string> shell_quoted(std::string_view name) {
  // A lone quote is left to parse_name, which reports it as unclosed.
  if (name.size() < 2 || name.front() != '\'') return std::nullopt;
  std::string out;
  // For 'it'\''s.txt' the first piece closes at 3 and gives "it"; the three characters after it
  // add a quote, and open moves to 6, where the next piece starts. The result is it's.txt.
  for (std::size_t open = 0;;) {
    const std::size_t close = name.find('\'', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    out.append(name.substr(open + 1, close - open - 1));
    if (close + 1 == name.size()) return out;
    if (name.substr(close + 1, 3) != "\\''") return std::nullopt;
    out += '\'';
    open = close + 3;
  }
}

}  // namespace

Name parse_name(const std::optional<std::string>& line, bool single_quotes) {
  if (!line) return {NameStatus::no_name, {}};
  // The limit applies to the line as typed, with its blanks and quotes still counted.
  if (line->size() > kMaxNameLength) return {NameStatus::too_long, {}};
  std::string_view name = trimmed(*line);
  if (single_quotes) {
    // A name that does not follow the shell's form is not refused here: 'it's' fails at the inner
    // quote, then loses just its outer pair below and becomes it's.
    if (auto unquoted = shell_quoted(name)) {
      if (unquoted->empty()) return {NameStatus::no_name, {}};
      return {NameStatus::ok, std::move(*unquoted)};
    }
  }
  for (const char quote : {'"', '\''}) {
    if (quote == '\'' && !single_quotes) break;
    if (!name.starts_with(quote)) continue;
    // The size check catches a lone quote, which both starts and ends with itself.
    if (name.size() < 2 || !name.ends_with(quote)) return {NameStatus::unclosed_quote, {}};
    name = name.substr(1, name.size() - 2);
    break;
  }
  // Catches an empty line, one of blanks alone, and a pair of quotes with nothing between them.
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
