#include "kestrom/cli/names.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace kestrom::cli {
namespace {

TEST(ReadName, TakesOneWordOrAQuotedName) {
  struct Case {
    std::string typed;
    NameStatus status;
    std::string name;
  };
  const Case cases[] = {
      {"f.txt\n", NameStatus::ok, "f.txt"},
      {"  \t\r\n f.txt", NameStatus::ok, "f.txt"},
      {"my file.txt\n", NameStatus::ok, "my"},
      {"\"C:\\My Files\\f.txt\"\n", NameStatus::ok, "C:\\My Files\\f.txt"},
      {"\"\"\n", NameStatus::ok, ""},
      {"\xC4\xE3\xBA\xC3.txt\n", NameStatus::ok, "\xC4\xE3\xBA\xC3.txt"},
      {"", NameStatus::no_name, ""},
      {" \n\t\n", NameStatus::no_name, ""},
      {"\"open", NameStatus::unclosed_quote, ""},
      {"\"open\nnext\"\n", NameStatus::unclosed_quote, ""},
      {std::string(kMaxNameLength, 'n') + "\n", NameStatus::ok, std::string(kMaxNameLength, 'n')},
      {std::string(kMaxNameLength + 1, 'n'), NameStatus::too_long, ""},
      {std::string(300000, 'n'), NameStatus::ok, std::string(300000, 'n')},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.typed);
    const Name name = read_name(in);
    EXPECT_EQ(name.status, c.status) << c.typed.substr(0, 30);
    EXPECT_EQ(name.value, c.name) << c.typed.substr(0, 30);
  }
}

TEST(ReadName, ReadsNamesOneAfterAnother) {
  std::istringstream in("cipher \"out file\"\nrest");
  EXPECT_EQ(read_name(in).value, "cipher");
  EXPECT_EQ(read_name(in).value, "out file");
  EXPECT_EQ(read_name(in).value, "rest");
  EXPECT_EQ(read_name(in).status, NameStatus::no_name);
}

}  // namespace
}  // namespace kestrom::cli
