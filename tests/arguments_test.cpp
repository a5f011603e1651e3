// The programs run with arguments: converting without the dialogue, as filters, and their usage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrom/version.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// `args` are the program's arguments alone, and `in` is its standard input. Relative names in them
// resolve in `dir`, where the tests look for the results.
ProcessResult encryptor(const TempDir& dir, std::vector<std::string> args,
                        std::string_view in = "") {
  return testing::run_program(ENCRYPTOR_PATH, dir.path(), in, args);
}

ProcessResult decryptor(const TempDir& dir, std::vector<std::string> args,
                        std::string_view in = "") {
  return testing::run_program(DECRYPTOR_PATH, dir.path(), in, args);
}

TEST(Arguments, ConvertFilesWithoutTheDialogue) {
  TempDir dir;
  write_file(dir / "f.txt", "A\n\nabc\n");
  ProcessResult run = encryptor(dir, {"f.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // With one name given, the output goes to Kestrom. Three text lines make three cipher lines, and
  // the blank one keeps its place as 00000000.
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\n00000000\n0000C4623B7FFE63\n");

  run = encryptor(dir, {"f.txt", "notes.kes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "notes.kes"), read_file(dir / "Kestrom"));

  run = decryptor(dir, {"notes.kes", "back.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dir / "back.txt"), "A\n\nabc\n");
}

// With the default threads, the plain path, and the most threads there may be.
TEST(Arguments, DashIsStandardInputAndOutput) {
  TempDir dir;
  // Each part is something a text conversion could spoil: a CR before the LF, a blank line, and
  // bytes that are not valid UTF-8.
  std::string text = "first\r\n\n\xC4\xE3\xBA\xC3\n";
  // These lines add 428,890 bytes, so the text is far more than a few short lines when it is
  // shared among threads.
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "no final line end";
  const std::vector<std::vector<std::string>> options = {{}, {"-T", "1"}, {"--threads=64"}};
  for (const auto& threads : options) {
    // The first set of options is empty, and back() may not be called on an empty vector, so that
    // case gets a name of its own.
    SCOPED_TRACE(threads.empty() ? "default" : threads.back());
    std::vector<std::string> args = threads;
    args.insert(args.end(), {"-", "-"});
    const ProcessResult cipher = encryptor(dir, args, text);
    EXPECT_EQ(cipher.status, 0) << cipher.err;
    const ProcessResult back = decryptor(dir, args, cipher.out);
    EXPECT_EQ(back.status, 0) << back.err;
    // The text has no final line end but comes back with one; everything else, the CR included,
    // must match byte for byte.
    EXPECT_EQ(back.out, text + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "Kestrom"));
}

TEST(Arguments, APipeOfBothProgramsIsAFilter) {
  TempDir dir;
  // Short lines and a blank one stand before a single line of 100,000 characters, so both programs
  // must carry a line of that length through the pipe.
  const std::string text = "one\ntwo\n\nthree\n" + std::string(100000, 'x') + "\n";
  write_file(dir / "f.txt", text);
  const std::string command = "cd '" + dir.path().string() + "' && '" + ENCRYPTOR_PATH +
                              "' - - < f.txt | '" + DECRYPTOR_PATH + "' - - > out.txt";
  // The shell returns the status of the last command, the decryptor. A failure of the encryptor
  // shows in the comparison of the text instead.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "out.txt"), text);
}

TEST(Arguments, AFileNamedLikeAnOptionAfterDashDash) {
  TempDir dir;
  write_file(dir / "-n.txt", "AB\n");
  // Without the "--", "-n.txt" would be read as an option; after it both words are file names, the
  // output's too.
  const ProcessResult run = encryptor(dir, {"--", "-n.txt", "-out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "-out"), "00004142\n");
}

TEST(Arguments, VersionAndHelp) {
  TempDir dir;
  for (const char* flag : {"-V", "--version"}) {
    EXPECT_EQ(encryptor(dir, {flag}).out, std::string("encryptor ") + KESTROM_VERSION + "\n");
    EXPECT_EQ(decryptor(dir, {flag}).out, std::string("decryptor ") + KESTROM_VERSION + "\n");
  }
  // Both programs' help ends with these lines. The 8 limits only the default; -T itself takes up
  // to 64.
  const std::string options =
      "  -T, --threads N  用 N 个线程（默认为处理器核数，最多 8）\n"
      "  -h, --help       显示此帮助\n"
      "  -V, --version    显示版本\n";
  for (const char* flag : {"-h", "--help", "/?"}) {
    const ProcessResult run = encryptor(dir, {flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "用法：encryptor [文本文件 [密文文件]]\n"
              "把文本文件加密成密文文件。不带参数时以对话方式运行。\n"
              "密文文件默认为当前目录下的 Kestrom；\"-\" 表示标准输入或标准输出。\n" +
                  options);
    EXPECT_EQ(decryptor(dir, {flag}).out,
              "用法：decryptor [密文文件 输出文件]\n"
              "把密文文件解密成文本文件。不带参数时以对话方式运行。\n"
              "\"-\" 表示标准输入或标准输出。\n" +
                  options);
  }
}

// Wrong usage exits with 2, while a conversion that is refused exits with 1. The message and the
// usage line go to standard error, leaving standard output empty.
TEST(Arguments, BadUsageSaysWhatAndHowInOneLineEach) {
  struct Case {
    bool encrypting;
    std::vector<std::string> args;
    std::string error;
  };
  const std::string enc_usage = "用法：encryptor [文本文件 [密文文件]]\n";
  const std::string dec_usage = "用法：decryptor [密文文件 输出文件]\n";
  // The thread counts 0 and 65 lie just outside the range of 1 to 64. A -T at the end and an empty
  // "--threads=" both count as a missing number, not an invalid one. A lone "--" is an error too,
  // although no arguments at all would start the dialogue.
  const Case cases[] = {
      {true, {"a", "b", "c"}, "encryptor: 参数太多\n" + enc_usage},
      {true, {"-x"}, "encryptor: 未知选项：-x\n" + enc_usage},
      {true, {"--"}, "encryptor: 没有输入文件名\n" + enc_usage},
      {false, {"Kestrom"}, "decryptor: 缺少输出文件名\n" + dec_usage},
      {false, {"a", "b", "c"}, "decryptor: 参数太多\n" + dec_usage},
      {false, {"--bogus", "a", "b"}, "decryptor: 未知选项：--bogus\n" + dec_usage},
      {false, {"-T", "0", "a", "b"}, "decryptor: 线程数无效：0（应为 1 到 64）\n" + dec_usage},
      {true, {"--threads=65", "a"}, "encryptor: 线程数无效：65（应为 1 到 64）\n" + enc_usage},
      {true, {"a", "-T"}, "encryptor: 缺少线程数（-T 后应为 1 到 64）\n" + enc_usage},
      {false, {"--threads=", "a", "b"}, "decryptor: 缺少线程数（-T 后应为 1 到 64）\n" + dec_usage},
  };
  for (const Case& c : cases) {
    // A new folder for each case lets the last check prove that this case created no file, not
    // even the default Kestrom.
    TempDir dir;
    const ProcessResult run = c.encrypting ? encryptor(dir, c.args) : decryptor(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.error;
  }
}

TEST(Arguments, TheRefusalsOfTheDialogueHoldHereToo) {
  TempDir dir;
  write_file(dir / "f.txt", "text\n");
  write_file(dir / "bad.kes", "00004100\n0000410G\n");
  write_file(dir / "out.txt", "old\n");
  struct Case {
    bool encrypting;
    std::vector<std::string> args;
    std::string input;
    std::string error;
  };
  // "./f.txt" differs from "f.txt" in spelling only, so comparing the names as text would miss
  // that they are one file. The input with a null byte is built with its length, 4, because a
  // plain literal would stop at the null.
  const Case cases[] = {
      {true, {"f.txt", "./f.txt"}, "", "encryptor: 输入文件和输出文件是同一个文件：./f.txt\n"},
      {true, {"absent.txt"}, "", "encryptor: 无法打开文件：absent.txt（文件不存在）\n"},
      {false, {"bad.kes", "out.txt"}, "", "decryptor: bad.kes：第 2 行不是密文，文件已损坏\n"},
      {false, {"-", "out.txt"}, "0000410G\n", "decryptor: 标准输入：第 1 行不是密文，文件已损坏\n"},
      {true,
       {"-", "out.txt"},
       std::string("a\0b\n", 4),
       "encryptor: 标准输入：第 1 行含有空字节，不是文本文件\n"},
  };
  // All cases share one folder, so the checks after the loop cover whatever any of them left
  // behind.
  for (const Case& c : cases) {
    const ProcessResult run =
        c.encrypting ? encryptor(dir, c.args, c.input) : decryptor(dir, c.args, c.input);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err, c.error);
  }
  EXPECT_EQ(read_file(dir / "f.txt"), "text\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "old\n");
  // The three are f.txt, bad.kes and out.txt: no Kestrom from the case without an output name, and
  // no temporary file.
  EXPECT_EQ(testing::entries(dir.path()), 3u);
}

TEST(Arguments, StandardInputThatIsTheOutputIsRefused) {
  TempDir dir;
  // The content is valid cipher text, so only the clash of input and output can cause the refusal.
  // The shell opens the input, and the program is given no name for it to compare with out.txt.
  write_file(dir / "out.txt", "00004100\n");
  const std::string command =
      "cd '" + dir.path().string() + "' && '" + DECRYPTOR_PATH + "' - out.txt < out.txt 2> err.txt";
  // The form of the value std::system returns depends on the platform, so the test asks only that
  // it is not 0 and takes the reason from err.txt.
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(dir / "err.txt"), "decryptor: 输入文件和输出文件是同一个文件：out.txt\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "00004100\n");
}

}  // namespace
}  // namespace kestrom
