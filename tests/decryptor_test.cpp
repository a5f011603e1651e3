// The decryptor as a person meets it, and the two programs together.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/failures.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::ProcessResult;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Typed answers are not echoed, so only the prompts appear here. Refusals reuse this text, since
// their message goes to standard error.
const char* const kTranscript =
    "请输入要解密的文件名:\n"
    "请输入输出文件名:\n"
    "Kestrom 出品\n"
    "请按任意键继续. . .\n";

// The program runs in dir, so a relative name means a file there. The cipher name must be the
// first typed line, the output name the second.
ProcessResult decrypt(const TempDir& dir, std::string_view typed) {
  return testing::run_program(DECRYPTOR_PATH, dir.path(), typed);
}

TEST(Decryptor, WritesTheTextBackAndShowsTheDialogue) {
  TempDir dir;
  write_file(dir / "Kestrom", "00004100\n\n0000C4623B7FFE63\n00000000\n0000C4E3\n");
  const ProcessResult run = decrypt(dir, "Kestrom\nout.txt\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kTranscript);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "out.txt"), "A\n\nabc\n\n\xC4\xE3\n");
}

TEST(Decryptor, RestoresWhatTheEncryptorWrote) {
  const std::string text = "first\r\n\r\n\xC4\xE3\xBA\xC3\n\nlong " + std::string(100000, 'l') +
                           "\nctrl-z \x1A\nno final line end";
  TempDir dir;
  write_file(dir / "f.txt", text);
  write_file(dir / "out.txt", "an older output");
  // ASSERT, because the decryptor below reads the Kestrom that this run writes.
  ASSERT_EQ(testing::run_program(ENCRYPTOR_PATH, dir.path(), "f.txt\n").status, 0);
  const ProcessResult run = decrypt(dir, "Kestrom\nout.txt\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // The decryptor ends each line it writes, so a text without a final line end comes back one byte
  // longer.
  EXPECT_EQ(read_file(dir / "out.txt"), text + "\n");
}

// Standard input ends before a cipher name is read, so the output name is never asked for.
const char* const kNoCipherNameTranscript =
    "请输入要解密的文件名:\n"
    "Kestrom 出品\n"
    "请按任意键继续. . .\n";

// In the four same-file rows the message names the output as typed: "hard" then "out.txt" reports
// out.txt, while "out.txt" then "soft" reports soft.
const testing::Failure kFailures[] = {
    {"missing cipher file", nullptr, "absent\nout.txt\n", "无法打开文件：absent（文件不存在）\n"},
    {"a directory", [](const TempDir& dir) { fs::create_directory(dir / "sub"); }, "sub\nout.txt\n",
     "无法打开文件：sub（这是一个目录）\n"},
    {"the same name twice", nullptr, "out.txt\nout.txt\n",
     "输入文件和输出文件是同一个文件：out.txt\n", kTranscript, true},
    {"the same file by another path", nullptr, "out.txt\n./out.txt\n",
     "输入文件和输出文件是同一个文件：./out.txt\n", kTranscript, true},
    {"a hard link", [](const TempDir& dir) { fs::create_hard_link(dir / "out.txt", dir / "hard"); },
     "hard\nout.txt\n", "输入文件和输出文件是同一个文件：out.txt\n", kTranscript, true},
    {"a symbolic link", [](const TempDir& dir) { fs::create_symlink("out.txt", dir / "soft"); },
     "out.txt\nsoft\n", "输入文件和输出文件是同一个文件：soft\n", kTranscript, true},
    {"a corrupt line",
     [](const TempDir& dir) {
       write_file(dir / "Kestrom", "00004100\n\n0000C4623B7FFE63\n0000C4623B7FFE64\n00004100\n");
     },
     "Kestrom\nout.txt\n", "Kestrom：第 4 行不是密文，文件已损坏\n"},
    {"a line that decodes to a line end, which no text line holds",
     [](const TempDir& dir) { write_file(dir / "Kestrom", "00004100\n0000C30A3B7FFF0B\n"); },
     "Kestrom\nout.txt\n", "Kestrom：第 2 行不是密文，文件已损坏\n"},
    {"a text file given as cipher",
     [](const TempDir& dir) { write_file(dir / "notes.txt", "Dear diary,\n"); },
     "notes.txt\nout.txt\n", "notes.txt：第 1 行不是密文，文件已损坏\n"},
    {"an output directory that does not exist", nullptr, "Kestrom\nno/out.txt\n",
     "无法写入文件：no/out.txt（文件夹不存在）\n"},
    {"an output folder that is a file", nullptr, "Kestrom\nKestrom/out.txt\n",
     "无法写入文件：Kestrom/out.txt（文件夹不存在）\n"},
    {"an output that is a directory", [](const TempDir& dir) { fs::create_directory(dir / "sub"); },
     "Kestrom\nsub\n", "无法写入文件：sub（这是一个目录）\n"},
    {"no cipher name", nullptr, "", "没有输入文件名\n", kNoCipherNameTranscript},
    {"no output name", nullptr, "Kestrom\n", "没有输入文件名\n", kTranscript},
    {"an output name that is too long", nullptr, "Kestrom\n" + std::string(300010, 'n'),
     "文件名太长\n", kTranscript},
};

// The longest line takes its cipher and text values, not several copies of them: each program
// stays under 64 MiB (the line is 16 MiB, its cipher 64 MiB), on one thread and on eight.
TEST(Programs, TakeTheLongestLineInBoundedMemory) {
#ifdef KESTROM_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is not the programs'";
#endif
  TempDir dir;
  // The middle line is 16777216 bytes, the most the encryptor takes; one byte more is refused as
  // too long.
  std::string text = "first\n" + std::string(std::size_t{1} << 24, '\xA7') + "\nlast\n";
  write_file(dir / "long.txt", text);
  for (const char* threads : {"1", "8"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    const ProcessResult encrypted = testing::run_program(ENCRYPTOR_PATH, dir.path(), "",
                                                         {"-T", threads, "long.txt", "long.kes"});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    // Two text bytes become eight digits, so the long line's cipher is 16777216 * 4 = 67108864
    // digits. That alone is 64 MiB, so a program that held the whole line as digits would miss
    // this bound.
    EXPECT_LT(encrypted.peak_kib, 64 * 1024);
    const ProcessResult decrypted = testing::run_program(DECRYPTOR_PATH, dir.path(), "",
                                                         {"-T", threads, "long.kes", "back.txt"});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_LT(decrypted.peak_kib, 64 * 1024);
    // EXPECT_EQ would print both 16 MiB strings on a mismatch.
    EXPECT_TRUE(read_file(dir / "back.txt") == text);
  }
}

// Each answer is its whole line: a name with blanks inside is one name, and quotes as terminals
// paste them are taken off.
TEST(Decryptor, TakesEachTypedLineAsOneName) {
  struct Case {
    std::string typed, cipher, output;
  };
  const Case cases[] = {
      {"Kestrom - 副本\nmy notes.txt\n", "Kestrom - 副本", "my notes.txt"},
      {"  'Kestrom - 副本'  \n\"out file.txt\"\n", "Kestrom - 副本", "out file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    write_file(dir / c.cipher, "0000C4623B7FFE63\n");
    // A decoy: a program that cut the typed name at its first blank would open this file and write
    // "A" instead of "abc".
    write_file(dir / "Kestrom", "00004100\n");
    const ProcessResult run = decrypt(dir, c.typed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kTranscript);
    EXPECT_EQ(read_file(dir / c.output), "abc\n");
  }
}

TEST(DecryptorRefusals, SayWhyAndLeaveTheOutputAlone) {
  // The valid Kestrom written here lets the rows with a bad output name fail for the output and
  // not for the input.
  testing::expect_refusals({DECRYPTOR_PATH, "out.txt", "the old output\n", kTranscript,
                            [](const TempDir& dir) { write_file(dir / "Kestrom", "00004100\n"); }},
                           kFailures);
}

}  // namespace
}  // namespace kestrom
