// The Windows programs under Wine, as a Chinese or a Western Windows (LANG picks the locale):
// their console bytes, names in any script, text-mode files, Explorer's drops, replacing an
// output, and cipher files that travel between Windows and Linux.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/iconv.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::gbk;
using testing::ProcessResult;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string windows_program(const char* program) {
  return std::string(WINDOWS_BIN) + "/" + program + ".exe";
}

ProcessResult run_windows(const std::string& program_path, const fs::path& dir,
                          std::string_view typed, std::vector<std::string> args = {}) {
  args.insert(args.begin(), program_path);
  return testing::run_program(WINE_PATH, dir, typed, args);
}

ProcessResult run_windows(const char* program, const TempDir& dir, std::string_view typed,
                          std::vector<std::string> args = {}) {
  return run_windows(windows_program(program), dir.path(), typed, std::move(args));
}

// Wine's own attrib: sets the attributes it is given, and prints the file's. Tried again when it
// fails: under a heavily loaded machine Wine's tool has failed once in CI, before our program
// ran, and a failure of the setup says nothing about the programs.
std::string attrib(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "attrib");
  ProcessResult run;
  for (int attempt = 0; attempt < 3; ++attempt) {
    run = testing::run_program(WINE_PATH, dir.path(), "", args);
    if (run.status == 0) return run.out;
  }
  ADD_FAILURE() << "attrib failed (" << run.status << "): " << run.out << run.err;
  return run.out;
}

bool chinese_windows() {
  const char* lang = std::getenv("LANG");
  return lang != nullptr && std::string_view(lang).starts_with("zh");
}

// What a console of this Windows types into a pipe: its OEM code page.
std::string typed_bytes(std::string_view utf8) {
  return testing::recode("UTF-8", chinese_windows() ? "GBK" : "CP437", utf8);
}

bool typeable(std::string_view utf8) {
  try {
    typed_bytes(utf8);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string crlf(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') out.push_back('\r');
    out.push_back(ch);
  }
  return out;
}

// A redirected console stream carries the texts as GBK with CR LF, whatever the locale.
std::string console_bytes(std::string_view utf8_lines) {
  return crlf(gbk(utf8_lines));
}

const std::string kText = "A\nabc\n\n\xC4\xE3\xBA\xC3\nabcde\n" + std::string(3000, 'w') + "\n";

// A folder as Windows names it: Wine's Z: drive is the Unix root.
std::string windows_path(const fs::path& path) {
  std::string windows = "Z:" + path.string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}
constexpr std::string_view kEncrypted = "加密完毕 ！加密文件在此程序同名目录下的Kestrom文件中 ！";

TEST(WindowsEncryptor, ShowsGbkTextsAndWritesTheLinuxCipherLinesWithCrLf) {
  TempDir windows, linux;
  write_file(windows / "f.txt", crlf(kText));
  write_file(linux / "f.txt", kText);
  const ProcessResult run = run_windows("encryptor", windows, "f.txt\r\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Run from another folder than the program's: the finished text, then where Kestrom is.
  EXPECT_EQ(run.out,
            console_bytes("请输入要加密的文件名:\n正在加密...\n" + std::string(kEncrypted) +
                          "\n密文文件实际写在：" + windows_path(windows.path()) +
                          "\\Kestrom\n\nKestrom 出品\n请按任意键继续. . .\n"));
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(testing::run_program(ENCRYPTOR_PATH, linux.path(), "f.txt\n").status, 0);
  EXPECT_EQ(read_file(windows / "Kestrom"), crlf(read_file(linux / "Kestrom")));
}

// Beside the program, the finished text is true, and nothing follows it.
TEST(WindowsEncryptor, BesideItselfSaysNoMoreThanTheFinishedText) {
  TempDir dir;
  fs::copy_file(windows_program("encryptor"), dir / "encryptor.exe");
  write_file(dir / "f.txt", "A\r\n");
  const ProcessResult run = run_windows((dir / "encryptor.exe").string(), dir.path(), "f.txt\r\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            console_bytes("请输入要加密的文件名:\n正在加密...\n" + std::string(kEncrypted) +
                          "\n\nKestrom 出品\n请按任意键继续. . .\n"));
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\r\n");
}

TEST(WindowsDecryptor, ShowsGbkTextsAndRestoresCrLfTextExactly) {
  TempDir dir;
  const std::string text = crlf(kText) + "lone\rcr\r\n";
  write_file(dir / "f.txt", text);
  ASSERT_EQ(run_windows("encryptor", dir, "f.txt\n").status, 0);
  const ProcessResult run = run_windows("decryptor", dir, "Kestrom\nout.txt\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            console_bytes(
                "请输入要解密的文件名:\n请输入输出文件名:\nKestrom 出品\n请按任意键继续. . .\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "out.txt"), text);
}

TEST(WindowsEncryptor, CtrlZEndsTheTextOnlyWhereNothingFollows) {
  struct Case {
    std::string text;
    std::string cipher;  // empty: refused
    std::string error;
  };
  const Case cases[] = {
      {"A\r\nAB\x1A", "00004100\r\n00004142\r\n", ""},
      {"A\r\nAB\x1A\r\n\r\n", "00004100\r\n00004142\r\n", ""},
      {"A\r\n\x1A", "00004100\r\n", ""},
      {"before\r\nab\x1A"
       "cd\r\nafter\r\n",
       "", "f.txt：第 2 行含有 Ctrl-Z，后面的内容会丢失"},
      {"before\r\n\x1A\r\nafter\r\n", "", "f.txt：第 2 行含有 Ctrl-Z，后面的内容会丢失"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_file(dir / "f.txt", c.text);
    write_file(dir / "Kestrom", "old\r\n");
    const ProcessResult run = run_windows("encryptor", dir, "f.txt\n");
    if (c.cipher.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, console_bytes(c.error + "\n"));
      EXPECT_EQ(read_file(dir / "Kestrom"), "old\r\n");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(read_file(dir / "Kestrom"), c.cipher);
    }
    EXPECT_EQ(entries(dir.path()), 2u);
  }
}

// A cipher file of many blocks is read by ranges on the threads, each turning its own CR LF into
// LF and looking for Ctrl-Z; what they give is what one thread reading in order gives.
TEST(WindowsDecryptor, ReadsALargeFileOnItsThreadsAsInOrder) {
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "第 " + std::to_string(i) + " 行\n";
  TempDir linux;
  write_file(linux / "f.txt", text);
  ASSERT_EQ(testing::run_program(ENCRYPTOR_PATH, linux.path(), "", {"f.txt", "c"}).status, 0);
  const std::string cipher = crlf(read_file(linux / "c"));
  ASSERT_GT(cipher.size(), std::size_t{3} << 20);
  std::size_t line_30001 = 0;
  for (int i = 0; i < 30000; ++i) line_30001 = cipher.find('\n', line_30001) + 1;
  const std::string first_half = cipher.substr(0, line_30001);
  std::size_t text_30001 = 0;
  for (int i = 0; i < 30000; ++i) text_30001 = text.find('\n', text_30001) + 1;
  const struct {
    std::string cipher, text, error;  // error: refused
  } cases[] = {
      {cipher, crlf(text), ""},
      {first_half + "\x1A\r\n\r\n", crlf(text.substr(0, text_30001)), ""},
      {first_half + "\x1A" + cipher.substr(line_30001), "",
       "c.kes：第 30001 行含有 Ctrl-Z，后面的内容会丢失"},
  };
  for (const auto& c : cases) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(threads) + " threads, " + std::to_string(c.cipher.size()));
      TempDir dir;
      write_file(dir / "c.kes", c.cipher);
      const ProcessResult run =
          run_windows("decryptor", dir, "", {"-T", threads, "c.kes", "out.txt"});
      if (c.error.empty()) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(dir / "out.txt") == c.text);
      } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, console_bytes("decryptor: " + c.error + "\n"));
        EXPECT_FALSE(fs::exists(dir / "out.txt"));
      }
    }
  }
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
  const ProcessResult help = run_windows("decryptor", dir, "", {"/?"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(gbk("用法：decryptor"))) << help.out;
  const ProcessResult cipher = run_windows("encryptor", dir, "A\r\nabc\r\n", {"-", "-"});
  EXPECT_EQ(cipher.status, 0) << cipher.err;
  EXPECT_EQ(cipher.out, "00004100\r\n0000C4623B7FFE63\r\n");
  const ProcessResult back = run_windows("decryptor", dir, cipher.out, {"-", "-"});
  EXPECT_EQ(back.out, "A\r\nabc\r\n");
}

// Many blocks of lines, on one thread, the default ones and the most there may be.
TEST(WindowsPrograms, ConvertOnEveryThreadCount) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::vector<std::vector<std::string>> options = {{"-T", "1"}, {}, {"-T", "64"}};
  for (const auto& threads : options) {
    SCOPED_TRACE(threads.empty() ? "default" : threads.back());
    std::vector<std::string> args = threads;
    args.insert(args.end(), {"-", "-"});
    const ProcessResult cipher = run_windows("encryptor", dir, text, args);
    ASSERT_EQ(cipher.status, 0) << cipher.err;
    const ProcessResult back = run_windows("decryptor", dir, cipher.out, args);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "");
    EXPECT_TRUE(back.out == text) << "the text did not come back";
  }
}

// Names in every script, typed (where this Windows's console code page can type them) and as
// arguments, in and out of both programs.
TEST(WindowsPrograms, TakeNamesInAnyScript) {
  const std::string names[] = {"测试.txt",   "한국.txt",  "😀.txt",
                               "𠮷野家.txt", "ñandú.txt", "Ελληνικά.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_file(dir / name, "text of " + name + "\r\n");
    const ProcessResult cipher = run_windows("encryptor", dir, "", {name, name + ".kes"});
    ASSERT_EQ(cipher.status, 0) << cipher.err;
    const ProcessResult back = run_windows("decryptor", dir, "", {name + ".kes", "back " + name});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(read_file(dir / ("back " + name)), "text of " + name + "\r\n");
    if (!typeable(name)) continue;
    const ProcessResult typed = run_windows("encryptor", dir, typed_bytes(name) + "\r\n");
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_EQ(read_file(dir / "Kestrom"), read_file(dir / (name + ".kes")));
    const ProcessResult typed_back =
        run_windows("decryptor", dir, "Kestrom\r\n" + typed_bytes("typed " + name) + "\r\n");
    EXPECT_EQ(typed_back.status, 0) << typed_back.err;
    EXPECT_EQ(read_file(dir / ("typed " + name)), "text of " + name + "\r\n");
  }
}

// Each answer is its whole line; double quotes, as a console pastes a dragged file, come off, and
// single quotes, ordinary characters of Windows names, stay.
TEST(WindowsPrograms, TakeEachTypedLineAsOneName) {
  struct Case {
    std::string typed, file;
  };
  const Case cases[] = {
      {"Kestrom - 副本", "Kestrom - 副本"},
      {"  \"a b.txt\"  ", "a b.txt"},
      {"'quoted'.txt", "'quoted'.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!typeable(c.typed)) continue;  // at this Windows's console
    TempDir dir;
    write_file(dir / c.file, "abc\r\n");
    const ProcessResult run = run_windows("encryptor", dir, typed_bytes(c.typed) + "\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "Kestrom"), "0000C4623B7FFE63\r\n");
  }
}

TEST(WindowsPrograms, TakePathsLongerThanMaxPath) {
  TempDir dir;
  fs::path deep = dir.path();
  std::string relative;
  for (int i = 0; i < 6; ++i) {
    const std::string folder(50, static_cast<char>('a' + i));
    deep /= folder;
    relative += folder + "\\";
  }
  fs::create_directories(deep);
  write_file(deep / "f.txt", "abc\r\n");
  ASSERT_GT(relative.size() + dir.path().string().size(), 300u);
  const ProcessResult typed = run_windows("encryptor", dir, relative + "f.txt\r\n");
  ASSERT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(read_file(dir / "Kestrom"), "0000C4623B7FFE63\r\n");
  const ProcessResult back = run_windows("decryptor", dir, "", {"Kestrom", relative + "back.txt"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(read_file(deep / "back.txt"), "abc\r\n");
}

// The window is sized without the command interpreter, which would run mode.bat from here.
TEST(WindowsPrograms, RunNoProgramFromTheCurrentFolder) {
  TempDir dir;
  write_file(dir / "mode.bat", "@echo planted > planted.txt\r\n");
  write_file(dir / "pause.bat", "@echo planted > planted.txt\r\n");
  write_file(dir / "f.txt", "abc\r\n");
  const ProcessResult run = run_windows("encryptor", dir, "f.txt\r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(dir / "planted.txt"));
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
      {"missing input", "encryptor", "absent.txt\n", "无法打开文件：absent.txt（文件不存在）",
       "Kestrom"},
      {"missing folder", "encryptor", "no\\f.txt\n", "无法打开文件：no\\f.txt（文件夹不存在）",
       "Kestrom"},
      {"the cipher file itself", "encryptor", "Kestrom\n",
       "输入文件和输出文件是同一个文件：Kestrom", "Kestrom"},
      {"the same file by another path", "decryptor", "out.txt\n.\\out.txt\n",
       "输入文件和输出文件是同一个文件：.\\out.txt", "out.txt"},
      {"a corrupt cipher file", "decryptor", "bad\nout.txt\n", "bad：第 2 行不是密文，文件已损坏",
       "out.txt"},
      {"a byte 0", "encryptor", "zero.txt\n", "zero.txt：第 1 行含有空字节，不是文本文件",
       "Kestrom"},
      {"an invalid name", "decryptor", "Kestrom\na<b.kes\n", "无法写入文件：a<b.kes（文件名无效）",
       "Kestrom"},
      {"a pipe in the name", "decryptor", "Kestrom\na|b.kes\n",
       "无法写入文件：a|b.kes（文件名无效）", "Kestrom"},
      {"a missing drive", "decryptor", "Kestrom\nQ:\\out.kes\n",
       "无法写入文件：Q:\\out.kes（驱动器不存在）", "Kestrom"},
      {"a missing output folder", "decryptor", "Kestrom\nno\\out.txt\n",
       "无法写入文件：no\\out.txt（文件夹不存在）", "Kestrom"},
      {"a printer's device name", "decryptor", "Kestrom\nLPT1\n",
       "无法写入文件：LPT1（这是一个设备，不是文件）", "Kestrom"},
      {"the console's output device", "decryptor", "Kestrom\nCONOUT$\n",
       "无法写入文件：CONOUT$（这是一个设备，不是文件）", "Kestrom"},
      {"a UTF-16 text", "encryptor", "utf16.txt\n",
       "utf16.txt 是 UTF-16 编码的文件，请另存为 UTF-8 或 ANSI 编码后再加密", "Kestrom"},
      // Notepad's UTF-8 puts a byte-order mark before the first name of a names file.
      {"a names file with a byte-order mark", "encryptor",
       "\xEF\xBB\xBF"
       "absent.txt\n",
       "无法打开文件：absent.txt（文件不存在）", "Kestrom"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    write_file(dir / "Kestrom", "00004100\r\n");
    write_file(dir / "out.txt", "the old output\r\n");
    write_file(dir / "bad", "00004100\r\n0000410G\r\n");
    write_file(dir / "zero.txt", std::string("a\0b\r\n", 5));
    write_file(dir / "utf16.txt", std::string("\xFF\xFEh\0i\0\r\0\n\0", 10));
    const std::string kept = read_file(dir / f.kept);

    const ProcessResult run = run_windows(f.program, dir, f.typed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, console_bytes(f.error + "\n"));
    EXPECT_EQ(read_file(dir / f.kept), kept);
    EXPECT_EQ(entries(dir.path()), 5u);
  }
}

// Replacing keeps what Windows keeps on the old file; a read-only one is refused at once.
TEST(WindowsEncryptor, ReplacesKestromKeepingItsAttributes) {
  struct Case {
    std::vector<std::string> attributes;  // for attrib
    bool refused;
  };
  const Case cases[] = {{{}, false}, {{"+h"}, false}, {{"+r"}, true}, {{"+h", "+r"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.attributes));
    TempDir dir;
    write_file(dir / "f.txt", "abc\r\n");
    write_file(dir / "Kestrom", "00004100\r\n");
    if (!c.attributes.empty()) {
      std::vector<std::string> args = c.attributes;
      args.push_back("Kestrom");
      attrib(dir, args);
    }
    const std::string before = attrib(dir, {"Kestrom"});

    const ProcessResult run = run_windows("encryptor", dir, "f.txt\r\n");
    if (c.refused) {
      EXPECT_EQ(run.status, 1) << run.out;
      EXPECT_EQ(run.err, console_bytes("无法写入文件：Kestrom（文件是只读的）\n")) << run.out;
      EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\r\n");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(read_file(dir / "Kestrom"), "0000C4623B7FFE63\r\n");
    }
    EXPECT_EQ(attrib(dir, {"Kestrom"}), before);
    EXPECT_EQ(entries(dir.path()), 2u);
  }
}

TEST(WindowsEncryptor, AKilledRunLeavesNoTemporaryFile) {
  TempDir dir;
  {
    std::string text;
    for (int i = 0; i < 400000; ++i)
      text += "a line of text that takes a while, number " + std::to_string(i) + "\r\n";
    write_file(dir / "f.txt", text);
  }
  write_file(dir / "Kestrom", "00004100\r\n");
  testing::Process run(WINE_PATH, dir.path(), "f.txt\r\n", {windows_program("encryptor")});
  // Written to: well into the conversion.
  const auto has_temporary = [&](std::uintmax_t at_least) {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::error_code gone;  // the file may go while it is looked at
      if (entry.path().extension() == ".tmp" && entry.file_size(gone) >= at_least && !gone) {
        return true;
      }
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!has_temporary(1) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(has_temporary(1)) << "the run never wrote its temporary file";
  ::kill(run.pid(), SIGKILL);
  EXPECT_EQ(run.wait().signal, SIGKILL);
  // The Wine server closes the dead process's handles, and with them deletes the file.
  const auto closed = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (has_temporary(0) && std::chrono::steady_clock::now() < closed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(has_temporary(0));
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\r\n");
}

// Started as Explorer starts it (a console of its own), a program takes the files dropped on it
// as its input and writes Kestrom beside itself.
TEST(WindowsPrograms, TakeOneDroppedFileAndRefuseTwo) {
  TempDir program_folder, files;
  fs::copy_file(windows_program("encryptor"), program_folder / "encryptor.exe");
  fs::copy_file(windows_program("decryptor"), program_folder / "decryptor.exe");
  write_file(files / "a.txt", "abc\r\n");
  write_file(files / "b.txt", "AB\r\n");
  // Explorer passes full Windows paths.
  const std::string a = windows_path(files / "a.txt");
  const std::string b = windows_path(files / "b.txt");
  const auto drop = [&](const char* program, std::vector<std::string> dropped) {
    dropped.insert(dropped.begin(), {"start", "/wait", windows_path(program_folder / program)});
    return testing::run_program(WINE_PATH, files.path(), "", dropped);
  };

  EXPECT_EQ(drop("encryptor.exe", {a}).status, 0);
  EXPECT_EQ(read_file(program_folder / "Kestrom"), "0000C4623B7FFE63\r\n");
  fs::remove(program_folder / "Kestrom");

  EXPECT_EQ(drop("encryptor.exe", {a, b}).status, 1);
  EXPECT_EQ(drop("decryptor.exe", {a, b}).status, 1);
  EXPECT_EQ(read_file(files / "a.txt"), "abc\r\n");
  EXPECT_EQ(read_file(files / "b.txt"), "AB\r\n");
  EXPECT_EQ(entries(files.path()), 2u);
  EXPECT_EQ(entries(program_folder.path()), 2u);
}

// Alone on a console of its own, as a shortcut, Win+R or "start" start it, a program given a
// command line takes it as at a prompt: options are honoured, names are the starting folder's,
// and what it writes goes there. (What it shows on that console, "/?" among it, Wine without a
// display cannot show; tests/cli_test.cpp holds which command lines are drops.)
TEST(WindowsPrograms, TakeACommandLineWhenStartedOnAConsoleOfTheirOwn) {
  TempDir program_folder, files;
  fs::copy_file(windows_program("encryptor"), program_folder / "encryptor.exe");
  write_file(files / "a.txt", "abc\r\n");
  const auto start = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"start", "/wait", windows_path(program_folder / "encryptor.exe")});
    return testing::run_program(WINE_PATH, files.path(), "", args);
  };
  EXPECT_EQ(start({"-T", "2", "a.txt", "b.kes"}).status, 0);
  EXPECT_EQ(read_file(files / "b.kes"), "0000C4623B7FFE63\r\n");
  EXPECT_EQ(start({"a.txt"}).status, 0);
  EXPECT_EQ(read_file(files / "Kestrom"), "0000C4623B7FFE63\r\n");
  EXPECT_EQ(start({"missing.txt"}).status, 1);
  EXPECT_EQ(entries(program_folder.path()), 1u);
}

}  // namespace
}  // namespace kestrom
