// The encryptor as a person meets it: a real process in a directory of its own.
#include <gtest/gtest.h>
#include <unistd.h>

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

// The dialogue of a run that succeeded, with what is said between the finished text and the
// blank line.
std::string transcript(const std::string& where = "") {
  // A non-empty where must bring its own line end, or it would run into the blank line that
  // follows it and that line would vanish.
  return "请输入要加密的文件名:\n"
         "正在加密...\n"
         "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！\n" +
         where +
         "\n"
         "Kestrom 出品\n"
         "请按任意键继续. . .\n";
}

// The name was taken, so the progress line is printed, but the finished text is not. The reason
// for the failure goes to standard error.
const char* const kFailedTranscript =
    "请输入要加密的文件名:\n"
    "正在加密...\n"
    "\n"
    "Kestrom 出品\n"
    "请按任意键继续. . .\n";

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own empty
// directory. Tests write their input into dir, call encrypt(), then look at cipher() and files().
class Encryptor : public ::testing::Test {
 protected:
  ProcessResult encrypt(std::string_view typed) {
    return testing::run_program(ENCRYPTOR_PATH, dir.path(), typed);
  }
  std::string cipher() { return read_file(dir / "Kestrom"); }
  std::vector<std::string> files() { return testing::names_in(dir.path()); }

  TempDir dir;
};

// Run from another folder than its own, the finished text (which says Kestrom is beside the
// program) is followed by where Kestrom really is.
TEST_F(Encryptor, ConvertsEveryLineAndShowsTheDialogue) {
  write_file(dir / "f.txt", "A\n\nabc\r\n\n\xC4\xE3\nabcde");
  const ProcessResult run = encrypt("f.txt\n");
  EXPECT_EQ(run.status, 0);
  // The program prints the resolved path, so the expected one goes through canonical() too; a
  // temporary directory reached through a link would otherwise not match.
  EXPECT_EQ(run.out, transcript("密文文件实际写在：" +
                                (fs::canonical(dir.path()) / "Kestrom").string() + "\n"));
  EXPECT_EQ(run.err, "");
  // The CR before a line end is encoded as text: "abc\r" gives 0000C46F3B7FFE56, where plain "abc"
  // gives 0000C4623B7FFE63. The last line has no line end in the input but gets one here.
  EXPECT_EQ(cipher(),
            "00004100\n00000000\n0000C46F3B7FFE56\n00000000\n0000C4E3\n"
            "000129C60001268E000062FE3B7ED237\n");
}

TEST_F(Encryptor, BesideItselfSaysNoMoreThanTheFinishedText) {
  // With the program copied into the directory it runs in, Kestrom really is beside it and the
  // extra line about its place must not appear.
  fs::copy_file(ENCRYPTOR_PATH, dir / "encryptor");
  write_file(dir / "f.txt", "A\n");
  const ProcessResult run =
      testing::run_program((dir / "encryptor").string(), dir.path(), "f.txt\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, transcript());
  EXPECT_EQ(cipher(), "00004100\n");
}

TEST_F(Encryptor, ReplacesAnEarlierCipherFile) {
  write_file(dir / "Kestrom", "an old cipher file that is longer than the new one\n");
  write_file(dir / "f.txt", "A\n");
  // No line end is typed here: the end of standard input also ends the name.
  EXPECT_EQ(encrypt("f.txt").status, 0);
  EXPECT_EQ(cipher(), "00004100\n");
  // Capital K sorts before f in byte order. A leftover temporary file would show up as a third
  // name.
  EXPECT_EQ(files(), (std::vector<std::string>{"Kestrom", "f.txt"}));
}

TEST_F(Encryptor, TakesAQuotedNameWithSpaces) {
  write_file(dir / "my notes.txt", "AB\n");
  const ProcessResult run = encrypt("\"my notes.txt\"\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cipher(), "00004142\n");
}

TEST_F(Encryptor, AnEmptyFileGivesAnEmptyCipherFile) {
  // No bytes means no lines, hence no cipher line; a lone line end would be one empty line and
  // give 00000000.
  write_file(dir / "f.txt", "");
  EXPECT_EQ(encrypt("f.txt\n").status, 0);
  EXPECT_EQ(cipher(), "");
}

// A names file saved with a byte-order mark (Notepad's UTF-8) has it before the first name.
TEST_F(Encryptor, TakesTheFirstNameAfterAByteOrderMark) {
  write_file(dir / "f.txt", "A\n");
  // The literal is split because a hex escape takes every hex digit after it, and the f of f.txt
  // would become part of \xBF.
  const ProcessResult run = encrypt(
      "\xEF\xBB\xBF"
      "f.txt\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(cipher(), "00004100\n");
}

const char* const kNoNameTranscript =
    "请输入要加密的文件名:\n"
    "\n"
    "Kestrom 出品\n"
    "请按任意键继续. . .\n";

// The lambda keeps its own copy of bytes, since it runs long after this call has returned.
auto text_file(std::string bytes) {
  return [bytes](const TempDir& dir) { write_file(dir / "f.txt", bytes); };
}

// The s suffix keeps the bytes after an embedded \0, where a plain literal would be cut at the
// first one. The two long names bracket the length limit: 300000 bytes are still taken as a name
// and fail only on opening, 300010 are refused unread. Same-file messages name the output,
// Kestrom, whatever path was typed.
const testing::Failure kFailures[] = {
    {"missing input", nullptr, "absent.txt\n", "无法打开文件：absent.txt（文件不存在）\n"},
    {"missing folder", nullptr, "no/f.txt\n", "无法打开文件：no/f.txt（文件夹不存在）\n"},
    {"a file where a folder should be", text_file("abc\n"), "f.txt/g.txt\n",
     "无法打开文件：f.txt/g.txt（文件夹不存在）\n"},
    {"directory", [](const TempDir& dir) { fs::create_directory(dir / "sub"); }, "sub\n",
     "无法打开文件：sub（这是一个目录）\n"},
    {"the cipher file itself", nullptr, "Kestrom\n", "输入文件和输出文件是同一个文件：Kestrom\n",
     kFailedTranscript, true},
    {"the cipher file by another path", nullptr, "./Kestrom\n",
     "输入文件和输出文件是同一个文件：Kestrom\n", kFailedTranscript, true},
    {"a hard link to the cipher file",
     [](const TempDir& dir) { fs::create_hard_link(dir / "Kestrom", dir / "hard"); }, "hard\n",
     "输入文件和输出文件是同一个文件：Kestrom\n", kFailedTranscript, true},
    {"a symbolic link to the cipher file",
     [](const TempDir& dir) { fs::create_symlink("Kestrom", dir / "soft"); }, "soft\n",
     "输入文件和输出文件是同一个文件：Kestrom\n", kFailedTranscript, true},
    {"a byte 0", text_file("fine\n\nbad\0line\n"s), "f.txt\n",
     "f.txt：第 3 行含有空字节，不是文本文件\n"},
    {"a UTF-16 text", text_file("\xFF\xFEh\0i\0\n\0"s), "f.txt\n",
     "f.txt 是 UTF-16 编码的文件，请另存为 UTF-8 或 ANSI 编码后再加密\n"},
    {"a line over the cap", text_file("ok\n" + std::string((1 << 24) + 1, 'x') + "\n"), "f.txt\n",
     "f.txt：第 2 行太长\n"},
    {"no name", nullptr, "", "没有输入文件名\n", kNoNameTranscript},
    {"a name that is too long", nullptr, std::string(300010, 'n') + "\n", "文件名太长\n",
     kNoNameTranscript},
    {"a name of 300000 bytes, taken but no file's", nullptr, std::string(300000, 'n') + "\n",
     "无法打开文件：" + std::string(300000, 'n') + "（文件名或路径太长）\n"},
    {"a quote that is not closed", nullptr, "\"f.txt\n", "文件名缺少结束的引号\n",
     kNoNameTranscript},
    {"an empty pair of quotes", nullptr, "\"\"\n", "没有输入文件名\n", kNoNameTranscript},
    {"two names on one line", text_file("abc\n"), "f.txt Kestrom\n",
     "无法打开文件：f.txt Kestrom（文件不存在）\n"},
    {"standard input, which the name came through", nullptr, "/dev/stdin\nhello\n",
     "无法打开文件：/dev/stdin（它就是输入文件名的标准输入，不能同时用作输入文件）\n"},
};

TEST(EncryptorRefusals, SayWhyAndLeaveTheCipherFileAlone) {
  // Kestrom starts out holding a valid cipher line, which a refused run must leave as it is.
  testing::expect_refusals({ENCRYPTOR_PATH, "Kestrom", "00004100\n", kFailedTranscript}, kFailures);
}

TEST_F(Encryptor, AnUnreadableInputIsRefused) {
  write_file(dir / "f.txt", "A\n");
  // Root may read a file whatever its mode bits say, so the run below has to be made as an
  // unprivileged user for this to matter.
  fs::permissions(dir / "f.txt", fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all);  // for the unprivileged user
  const ProcessResult run =
      testing::run_program(ENCRYPTOR_PATH, dir.path(), "f.txt\n", {}, testing::User::unprivileged);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法打开文件：f.txt（没有权限）\n");
  // The input is refused before any output appears: neither Kestrom nor a temporary file is left.
  EXPECT_EQ(files(), std::vector<std::string>{"f.txt"});
}

}  // namespace
}  // namespace kestrom
