// The command line read as each program's table says: which arguments are a drop, and what a
// command line asks for however the program was started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrom/cli/arguments.hpp"
#include "support/temp_dir.hpp"

namespace kestrom::cli {
namespace {

using Mode = Arguments::Mode;

// Explorer passes only full paths of files that exist; anything else is a command line.
TEST(Arguments, AreADropOnlyWhenEachIsAFullPathThatExists) {
  testing::TempDir dir;
  testing::write_file(dir / "a.txt", "abc\n");
  const std::string a = (dir / "a.txt").string();
  struct Case {
    std::vector<std::string> args;
    bool dropped;
  };
  const Case cases[] = {
      {{"encryptor"}, false},
      {{"encryptor", a}, true},
      {{"encryptor", a, a}, true},
      {{"encryptor", "/?"}, false},
      {{"encryptor", "-T", "2", a}, false},
      {{"encryptor", "a.txt"}, false},
      {{"encryptor", a, (dir / "missing.txt").string()}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(are_dropped_files(c.args), c.dropped) << c.args.back();
  }
}

TEST(Arguments, AskForWhatTheProgramsTablesSay) {
  struct Case {
    const Program& program;
    std::vector<std::string> args;
    bool dropped;
    Mode mode;
    std::string input, output;
  };
  const Case cases[] = {
      {kEncryptor, {"encryptor"}, false, Mode::dialogue, "", ""},
      {kEncryptor, {"encryptor", "/?"}, false, Mode::help, "", ""},
      {kEncryptor, {"encryptor", "-T", "2", "a.txt"}, false, Mode::convert, "a.txt", "Kestrom"},
      {kDecryptor, {"decryptor", "a.kes"}, false, Mode::bad_usage, "", ""},
      {kDecryptor, {"decryptor", "a.kes", "b.txt"}, false, Mode::convert, "a.kes", "b.txt"},
      {kEncryptor, {"encryptor", "/x/a.txt"}, true, Mode::dropped, "/x/a.txt", ""},
      {kDecryptor, {"decryptor", "/x/a", "/x/b"}, true, Mode::too_many_dropped, "", ""},
  };
  for (const Case& c : cases) {
    const Arguments arguments = parse_arguments(c.args, c.program, c.dropped);
    EXPECT_EQ(arguments.mode, c.mode) << c.args.back();
    EXPECT_EQ(arguments.input, c.input) << c.args.back();
    EXPECT_EQ(arguments.output, c.output) << c.args.back();
  }
}

}  // namespace
}  // namespace kestrom::cli
