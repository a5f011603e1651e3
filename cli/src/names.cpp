#include "kestrom/cli/names.hpp"

namespace kestrom::cli {

namespace {

bool is_space(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

}  // namespace

Name read_name(std::istream& in) {
  using traits = std::istream::traits_type;
  int ch = in.get();
  while (ch != traits::eof() && is_space(ch)) ch = in.get();
  if (ch == traits::eof()) return {NameStatus::no_name, {}};

  const bool quoted = ch == '"';
  if (quoted) ch = in.get();
  Name name{NameStatus::ok, {}};
  for (;; ch = in.get()) {
    if (ch == traits::eof() || (quoted && ch == '\n')) {
      if (quoted) return {NameStatus::unclosed_quote, {}};
      break;
    }
    if (quoted ? ch == '"' : is_space(ch)) {
      if (!quoted) in.unget();
      break;
    }
    if (name.value.size() == kMaxNameLength) return {NameStatus::too_long, {}};
    name.value.push_back(static_cast<char>(ch));
  }
  return name;
}

}  // namespace kestrom::cli
