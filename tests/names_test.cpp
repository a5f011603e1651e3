// Typed names: blanks, quotes, empty answers and the longest name.
#include "kestrom/cli/names.hpp"

#include <gtest/gtest.h>

namespace kestrom::cli {
namespace {

TEST(ParseName, TakesTheWholeTypedLine) {
  struct Case {
    // Empty means the input ended, unlike an empty typed line; both must give `no_name`.
    std::optional<std::string> typed;
    NameStatus status;
    std::string name;
    bool single_quotes = true;  // as on Linux
  };
  // Blanks and a CR are trimmed at the ends and kept inside. Quotes count only when the name
  // begins with one, so it'\''s.txt stays as typed. In 'a'\'''\''b' the pieces are 'a', \', '', \'
  // and 'b', which join to a''b. With `single_quotes` false, a single quote is an ordinary
  // character, even unclosed. The longest name accepted is 300009 bytes, and every status but `ok`
  // goes with an empty value.
  const Case cases[] = {
      {"f.txt", NameStatus::ok, "f.txt"},
      {"  \t f.txt \r", NameStatus::ok, "f.txt"},
      {"Kestrom - 副本", NameStatus::ok, "Kestrom - 副本"},
      {"my notes.txt", NameStatus::ok, "my notes.txt"},
      {"Kestrom out.txt", NameStatus::ok, "Kestrom out.txt"},
      {"\"C:\\My Files\\f.txt\"", NameStatus::ok, "C:\\My Files\\f.txt"},
      {" \"a b.txt\" ", NameStatus::ok, "a b.txt"},
      {"'a b.txt'", NameStatus::ok, "a b.txt"},
      {"'a b.txt'", NameStatus::ok, "'a b.txt'", false},
      {"'it's.txt'", NameStatus::ok, "it's.txt"},
      // As GNOME Terminal pastes it's.txt: quoted pieces joined by \', as the shell reads them.
      {"'it'\\''s.txt' ", NameStatus::ok, "it's.txt"},
      {"'a'\\'''\\''b'", NameStatus::ok, "a''b"},
      {"'it'\\''s.txt'", NameStatus::ok, "'it'\\''s.txt'", false},
      {"'it'\\''s", NameStatus::unclosed_quote, ""},
      {"it'\\''s.txt", NameStatus::ok, "it'\\''s.txt"},
      {"'open", NameStatus::unclosed_quote, ""},
      {"'open", NameStatus::ok, "'open", false},
      {"\"'a'\"", NameStatus::ok, "'a'"},
      {"\xC4\xE3\xBA\xC3.txt", NameStatus::ok, "\xC4\xE3\xBA\xC3.txt"},
      {"\"\"", NameStatus::no_name, ""},
      {"", NameStatus::no_name, ""},
      {" \t", NameStatus::no_name, ""},
      {std::nullopt, NameStatus::no_name, ""},
      {"\"open", NameStatus::unclosed_quote, ""},
      {"\"", NameStatus::unclosed_quote, ""},
      {std::string(300009, 'n'), NameStatus::ok, std::string(300009, 'n')},
      {std::string(300010, 'n'), NameStatus::too_long, ""},
  };
  for (const Case& c : cases) {
    // Cut to 30 bytes, so a failure on the 300010-byte name stays readable.
    const std::string shown = c.typed.value_or("(end of input)").substr(0, 30);
    const Name name = parse_name(c.typed, c.single_quotes);
    EXPECT_EQ(name.status, c.status) << shown;
    EXPECT_EQ(name.value, c.name) << shown;
  }
}

}  // namespace
}  // namespace kestrom::cli
