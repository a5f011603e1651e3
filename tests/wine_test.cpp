// The Windows programs under Wine: their console bytes, their text-mode files, and cipher files
// that travel between Windows and Linux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/iconv.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::gbk;
using testing::ProcessResult;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

ProcessResult run_windows(const char* program, const TempDir& dir, std::string_view typed,
                          std::vector<std::string> args = {}) {
  args.insert(args.begin(), std::string(WINDOWS_BIN) + "/" + program + ".exe");
  return testing::run_program(WINE_PATH, dir.path(), typed, args);
}

std::string crlf(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

// What the program itself writes comes first; the command interpreter's pause prompt follows.
void expect_console(const ProcessResult& run, std::string_view utf8_lines) {
  const std::string expected = crlf(gbk(utf8_lines));
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  EXPECT_EQ(run.out.find("\r\n", expected.size()), std::string::npos) << "written after the pause";
}

const std::string kText = "A\nabc\n\n\xC4\xE3\xBA\xC3\nabcde\n" + std::string(3000, 'w') + "\n";

TEST(WindowsEncryptor, ShowsGbkTextsAndWritesTheLinuxCipherLinesWithCrLf) {
  TempDir windows, linux;
  write_file(windows / "f.txt", crlf(kText));
  write_file(linux / "f.txt", kText);
  const ProcessResult run = run_windows("encryptor", windows, "f.txt\r\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expect_console(run,
                 "请输入要加密的文件名:\n正在加密...\n"
                 "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！\n\nKestrom 出品\n");
  ASSERT_EQ(testing::run_program(ENCRYPTOR_PATH, linux.path(), "f.txt\n").status, 0);
  EXPECT_EQ(read_file(windows / "Kestrom"), crlf(read_file(linux / "Kestrom")));
}

TEST(WindowsDecryptor, ShowsGbkTextsAndRestoresCrLfTextExactly) {
  TempDir dir;
  const std::string text = crlf(kText) + "lone\rcr\r\n";
  write_file(dir / "f.txt", text);
  ASSERT_EQ(run_windows("encryptor", dir, "f.txt\n").status, 0);
  const ProcessResult run = run_windows("decryptor", dir, "Kestrom\nout.txt\n");
  ASSERT_EQ(run.status, 0) << run.err;
  expect_console(run, "请输入要解密的文件名:\n请输入输出文件名:\nKestrom 出品\n");
  EXPECT_EQ(read_file(dir / "out.txt"), text);
}

TEST(WindowsEncryptor, CtrlZEndsTheText) {
  TempDir dir;
  write_file(dir / "f.txt",
             "A\r\nAB\x1A"
             "abc\r\nmore\r\n");
  ASSERT_EQ(run_windows("encryptor", dir, "f.txt\n").status, 0);
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\r\n00004142\r\n");
}

TEST(CipherFiles, TravelBetweenWindowsAndLinux) {
  TempDir windows, linux;
  write_file(windows / "f.txt", kText);
  write_file(linux / "f.txt", kText);
  ASSERT_EQ(run_windows("encryptor", windows, "f.txt\n").status, 0);
  ASSERT_EQ(testing::run_program(ENCRYPTOR_PATH, linux.path(), "f.txt\n").status, 0);
  fs::copy_file(windows / "Kestrom", linux / "from-windows");
  fs::copy_file(linux / "Kestrom", windows / "from-linux");

  const ProcessResult on_linux =
      testing::run_program(DECRYPTOR_PATH, linux.path(), "from-windows\nout.txt\n");
  ASSERT_EQ(on_linux.status, 0) << on_linux.err;
  EXPECT_EQ(read_file(linux / "out.txt"), kText);

  const ProcessResult on_windows = run_windows("decryptor", windows, "from-linux\nout.txt\n");
  ASSERT_EQ(on_windows.status, 0) << on_windows.err;
  EXPECT_EQ(read_file(windows / "out.txt"), crlf(kText));
}

TEST(WindowsPrograms, TakeArgumentsAsFilters) {
  TempDir dir;
  EXPECT_EQ(run_windows("encryptor", dir, "", {"--version"}).out, "encryptor 1.0.0.0\r\n");
  const ProcessResult cipher = run_windows("encryptor", dir, "A\r\nabc\r\n", {"-", "-"});
  EXPECT_EQ(cipher.status, 0) << cipher.err;
  EXPECT_EQ(cipher.out, "00004100\r\n0000C4623B7FFE63\r\n");
  const ProcessResult back = run_windows("decryptor", dir, cipher.out, {"-", "-"});
  EXPECT_EQ(back.out, "A\r\nabc\r\n");
}

struct Failure {
  const char* what;
  const char* program;
  std::string typed;
  std::string error;
  const char* kept;  // the file that must stay as it was
};

TEST(WindowsPrograms, AFailedRunSaysWhyAndLeavesTheOutputAlone) {
  const Failure failures[] = {
      {"missing input", "encryptor", "absent.txt\n", "无法打开文件: absent.txt (文件不存在)",
       "Kestrom"},
      {"the cipher file itself", "encryptor", "Kestrom\n",
       "输入文件和输出文件是同一个文件: Kestrom", "Kestrom"},
      {"the same file by another path", "decryptor", "out.txt\n.\\out.txt\n",
       "输入文件和输出文件是同一个文件: .\\out.txt", "out.txt"},
      {"a corrupt cipher file", "decryptor", "bad\nout.txt\n", "bad: 第 2 行不是密文, 文件已损坏",
       "out.txt"},
      {"a byte 0", "encryptor", "zero.txt\n", "zero.txt: 第 1 行含有空字节, 不是文本文件",
       "Kestrom"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    write_file(dir / "Kestrom", "00004100\r\n");
    write_file(dir / "out.txt", "the old output\r\n");
    write_file(dir / "bad", "00004100\r\n0000410G\r\n");
    write_file(dir / "zero.txt", std::string("a\0b\r\n", 5));
    const std::string kept = read_file(dir / f.kept);

    const ProcessResult run = run_windows(f.program, dir, f.typed);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(gbk(f.error) + "\r\n"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir / f.kept), kept);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 4);
  }
}

}  // namespace
}  // namespace kestrom
