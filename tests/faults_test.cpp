// The programs against what can go wrong around them: full and read-only disks, FIFOs, devices
// and links, signals, a rival run, and more text than 32 bits can count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kestrom/convert.hpp"
#include "support/conversions.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::cipher_of;
using testing::Process;
using testing::ProcessResult;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::string some_text(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the text\n";
  return text;
}

// No temporary file is left: the directory holds just these names.
void expect_only(const fs::path& dir, std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  EXPECT_EQ(testing::names_in(dir), names);
}

// Writes `bytes` into a FIFO from another process, which then stays until `hold` ends.
pid_t feed_fifo(const fs::path& fifo, std::string bytes, bool hold = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
      const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    if (hold) ::pause();
    ::_exit(0);
  }
  return pid;
}

void reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  ::waitpid(pid, &status, 0);
}

class SmallDisk : public ::testing::Test {
 protected:
  void mount_small(const char* options) {
    disk = dir / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, options) != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount(disk.c_str());
  }
  TempDir dir;
  fs::path disk;
  bool mounted = false;
};

TEST_F(SmallDisk, AFullDiskLeavesTheOldCipherFile) {
  mount_small("size=256k");
  write_file(disk / "Kestrom", "00004100\n");
  write_file(disk / "f.txt", some_text(5000));  // about 150 KiB, whose cipher is over 256 KiB
  const ProcessResult run = testing::run_program(ENCRYPTOR_PATH, disk, "f.txt\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法写入文件：Kestrom（磁盘空间不足）\n");
  EXPECT_EQ(read_file(disk / "Kestrom"), "00004100\n");
  expect_only(disk, {"Kestrom", "f.txt"});
}

TEST_F(SmallDisk, AReadOnlyDirectoryIsRefused) {
  mount_small("size=64k");
  write_file(disk / "Kestrom", "00004100\n");
  write_file(dir / "f.txt", "A\n");
  ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  const ProcessResult run =
      testing::run_program(DECRYPTOR_PATH, dir.path(), "disk/Kestrom\ndisk/out.txt\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法写入文件：disk/out.txt（只读文件系统）\n");
  expect_only(disk, {"Kestrom"});
}

TEST(Permissions, AnOutputDirectoryWithoutWritePermissionIsRefused) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // for the unprivileged user
  write_file(dir / "Kestrom", "00004100\n");
  fs::create_directory(dir / "locked");
  write_file(dir / "locked" / "out.txt", "old\n");
  fs::permissions(dir / "locked", fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  const ProcessResult run = testing::run_program(
      DECRYPTOR_PATH, dir.path(), "Kestrom\nlocked/out.txt\n", {}, testing::User::unprivileged);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法写入文件：locked/out.txt（没有权限）\n");
  EXPECT_EQ(read_file(dir / "locked" / "out.txt"), "old\n");
  expect_only(dir / "locked", {"out.txt"});
}

TEST(Devices, AFullDeviceIsAWriteError) {
  TempDir dir;
  write_file(dir / "Kestrom", "00004100\n");
  const ProcessResult run =
      testing::run_program(DECRYPTOR_PATH, dir.path(), "Kestrom\n/dev/full\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法写入文件：/dev/full（磁盘空间不足）\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Devices, DevNullIsWrittenNotReplaced) {
  TempDir dir;
  write_file(dir / "Kestrom", "00004100\n");
  const ProcessResult run =
      testing::run_program(DECRYPTOR_PATH, dir.path(), "Kestrom\n/dev/null\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  expect_only(dir.path(), {"Kestrom"});
}

TEST(Fifos, AnInputFifoIsReadLikeAFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "in.txt").c_str(), 0600), 0);
  const pid_t writer = feed_fifo(dir / "in.txt", "A\n\nAB\n");
  const ProcessResult run = testing::run_program(ENCRYPTOR_PATH, dir.path(), "in.txt\n");
  reap(writer);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\n00000000\n00004142\n");
}

TEST(Fifos, AnOutputFifoIsWrittenInPlace) {
  TempDir dir;
  write_file(dir / "Kestrom", cipher_of("A\nabc\n"));
  ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read_file(dir / "out"); });
  const ProcessResult run = testing::run_program(DECRYPTOR_PATH, dir.path(), "Kestrom\nout\n");
  reader.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(received, "A\nabc\n");
  EXPECT_TRUE(fs::is_fifo(dir / "out"));
  expect_only(dir.path(), {"Kestrom", "out"});
}

TEST(Links, AnOutputLinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  write_file(dir / "Kestrom", cipher_of("new text\n"));
  fs::create_directory(dir / "real");
  write_file(dir / "real" / "target.txt", "old text\n");
  fs::create_symlink("real/target.txt", dir / "out.txt");
  const ProcessResult run = testing::run_program(DECRYPTOR_PATH, dir.path(), "Kestrom\nout.txt\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
  EXPECT_EQ(read_file(dir / "real" / "target.txt"), "new text\n");
  expect_only(dir / "real", {"target.txt"});
}

TEST(Links, ALinkToNothingIsRefused) {
  TempDir dir;
  write_file(dir / "Kestrom", cipher_of("text\n"));
  fs::create_symlink("missing/target.txt", dir / "out.txt");
  const ProcessResult run = testing::run_program(DECRYPTOR_PATH, dir.path(), "Kestrom\nout.txt\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "无法写入文件：out.txt（文件不存在）\n");
  EXPECT_EQ(fs::read_symlink(dir / "out.txt"), "missing/target.txt");
}

// Whether the process has its new output open: a named temporary file, or an unnamed one,
// which /proc shows as "DIR/#INODE (deleted)".
bool output_open(pid_t pid, const fs::path& dir) {
  std::error_code gone;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", gone)) {
    const std::string target = fs::read_symlink(fd.path(), gone).string();
    if (target.starts_with(dir.string() + "/") &&
        (target.ends_with(".tmp") || target.ends_with("(deleted)"))) {
      return true;
    }
  }
  return false;
}

// Whether the folder's file system makes unnamed files (O_TMPFILE), which no death leaves behind.
bool has_unnamed_files(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

class Stopped : public ::testing::TestWithParam<int> {};

TEST_P(Stopped, ASignalRemovesTheTemporaryFileAndKeepsTheOldOutput) {
  TempDir dir;
  if (GetParam() == SIGKILL && !has_unnamed_files(dir.path())) {
    GTEST_SKIP() << "without unnamed files, a SIGKILL leaves the named temporary file";
  }
  write_file(dir / "Kestrom", "00004100\n");
  ASSERT_EQ(::mkfifo((dir / "in.txt").c_str(), 0600), 0);
  // Some text, then the writer waits: the encryptor is mid-file, its temporary file open.
  const pid_t writer = feed_fifo(dir / "in.txt", some_text(200000), /*hold=*/true);
  Process encryptor(ENCRYPTOR_PATH, dir.path(), "in.txt\n");
  for (int i = 0; i < 1000 && !output_open(encryptor.pid(), dir.path()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!output_open(encryptor.pid(), dir.path())) reap(writer);
  ASSERT_TRUE(output_open(encryptor.pid(), dir.path())) << "the output was never opened";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(encryptor.pid(), GetParam());
  const ProcessResult run = encryptor.wait();
  reap(writer);
  EXPECT_EQ(run.signal, GetParam());
  EXPECT_EQ(read_file(dir / "Kestrom"), "00004100\n");
  expect_only(dir.path(), {"Kestrom", "in.txt"});
}

// SIGKILL cannot be caught: nothing is left because the new file has no name until it is whole.
INSTANTIATE_TEST_SUITE_P(BySignal, Stopped,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL));

// The threads of a run are as many as the processors it may run on: under "taskset -c 0" the
// plain path, without even the writer thread; on two processors one decoding thread beside the
// first, which decodes too while it waits for the blocks in order, and writes them.
TEST(Threads, AreAsManyAsTheProcessorsTheRunMayUse) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "taskset is not installed";
  const std::pair<const char*, int> cases[] = {{"0", 1}, {"0,1", 2}};
  for (const auto& [processors, threads] : cases) {
    SCOPED_TRACE(processors);
    if (threads > ::sysconf(_SC_NPROCESSORS_ONLN)) continue;
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "in.kes").c_str(), 0600), 0);
    const pid_t writer = feed_fifo(dir / "in.kes", cipher_of(some_text(1000)), /*hold=*/true);
    Process decryptor("/usr/bin/taskset", dir.path(), "",
                      {"-c", processors, DECRYPTOR_PATH, "in.kes", "out.txt"});
    // Mid-file: its output open, its threads started, the writer holding back the rest.
    for (int i = 0; i < 1000 && !output_open(decryptor.pid(), dir.path()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string status = read_file("/proc/" + std::to_string(decryptor.pid()) + "/status");
    const std::size_t at = status.find("Threads:");
    EXPECT_EQ(status.substr(at, status.find('\n', at) - at),
              "Threads:\t" + std::to_string(threads));
    reap(writer);
    decryptor.wait();
  }
}

TEST(Rivals, TwoEncryptorsAtOnceLeaveOneWholeCipherFile) {
  TempDir dir;
  const std::string first = some_text(300000), second = "other\n" + some_text(250000);
  write_file(dir / "first.txt", first);
  write_file(dir / "second.txt", second);
  Process one(ENCRYPTOR_PATH, dir.path(), "first.txt\n");
  Process two(ENCRYPTOR_PATH, dir.path(), "second.txt\n");
  EXPECT_EQ(one.wait().status, 0);
  EXPECT_EQ(two.wait().status, 0);
  const std::string cipher = read_file(dir / "Kestrom");
  EXPECT_TRUE(cipher == cipher_of(first) || cipher == cipher_of(second));
  expect_only(dir.path(), {"Kestrom", "first.txt", "second.txt"});
}

// Outputs as the shell names them, and limits the shell sets: each case is a shell script run in
// a directory holding Kestrom (the cipher of "A\nabc\n") and out.txt ("old\n"), with $E and $D
// the programs, and what it must print, exit with and leave on disk.
struct ShellCase {
  const char* what;
  std::string script;
  int status;
  std::string out;  // what the script prints on standard output
  std::string err;
  std::vector<std::pair<std::string, std::string>> files;  // name and contents after
  testing::User user = testing::User::same;
};

TEST(Outputs, AsTheShellNamesThem) {
  const std::string text = "A\nabc\n";
  const std::string long_name = [] {
    std::string name;
    for (int i = 0; i < 85; ++i) name += "文";  // 255 bytes, as long as a name can be
    return name;
  }();
  const ShellCase cases[] = {
      {"/dev/stdout into a pipe", "$D Kestrom /dev/stdout | cat", 0, text, "", {}},
      {"/dev/stdout appended",
       "echo old > log.txt; $D Kestrom /dev/stdout >> log.txt",
       0,
       "",
       "",
       {{"log.txt", "old\n" + text}}},
      {"a list of commands into one file",
       "{ echo header; $D Kestrom /dev/stdout; echo footer; } > all.txt",
       0,
       "",
       "",
       {{"all.txt", "header\n" + text + "footer\n"}}},
      {"a process substitution",
       "$D Kestrom >(cat > back.txt); wait $!",
       0,
       "",
       "",
       {{"back.txt", text}}},
      {"/dev/fd/1", "$D Kestrom /dev/fd/1", 0, text, "", {}},
      {"a file on standard input, read into before",
       "{ read -r skipped; $D -T 4 - a.txt; } < Kestrom; { read -r skipped; $D -T 1 - b.txt; } < "
       "Kestrom",
       0,
       "",
       "",
       {{"a.txt", "abc\n"}, {"b.txt", "abc\n"}}},
      {"a descriptor that is not open",
       "$D Kestrom /dev/fd/9",
       1,
       "",
       "decryptor: 无法写入文件：/dev/fd/9（文件描述符没有打开）\n",
       {}},
      {"standard input and output at a terminal",
       "printf 'A\\n' | script -qec \"$E - -\" /dev/null | tr -d '\\r' | tail -n 1",
       0,
       "00004100\n",
       "",
       {}},
      {"/dev/null both ways",
       "$D - - < /dev/null > /dev/null && $E /dev/null /dev/null",
       0,
       "",
       "",
       {}},
      {"the input as its own output",
       "$D out.txt /dev/stdout >> out.txt",
       1,
       "",
       "decryptor: 输入文件和输出文件是同一个文件：/dev/stdout\n",
       {{"out.txt", "old\n"}}},
      {"a write-protected output",
       "rm out.txt; echo old > out.txt; chmod 444 out.txt; $D Kestrom out.txt",
       1,
       "",
       "decryptor: 无法写入文件：out.txt（没有权限）\n",
       {{"out.txt", "old\n"}},
       testing::User::unprivileged},
      {"a hard link to the output keeps the old text",
       "ln out.txt link.txt; $D Kestrom out.txt",
       0,
       "",
       "",
       {{"out.txt", text}, {"link.txt", "old\n"}}},
      {"a name of 255 bytes", "$D Kestrom " + long_name, 0, "", "", {{long_name, text}}},
      {"a writable file in a folder that is not",
       "mkdir locked; echo old > locked/out.txt; chmod 666 locked/out.txt; chmod 555 locked; "
       "$D Kestrom locked/out.txt",
       1,
       "",
       "decryptor: 无法写入文件：locked/out.txt（所在目录没有写权限，无法替换文件）\n",
       {{"locked/out.txt", "old\n"}},
       testing::User::unprivileged},
      // 13 KB of cipher, written at once: the limit cuts that one write short.
      {"a file-size limit",
       "ulimit -f 1; $E big.txt",
       1,
       "",
       "encryptor: 无法写入文件：Kestrom（超过了文件大小限制）\n",
       {{"Kestrom", "00004100\n0000C4623B7FFE63\n"}}},
      // No room for eight threads' stacks: the plain path converts.
      {"threads that cannot be had",
       "ulimit -v 30000; $E -T 8 out.txt small.kes && $D -T 8 small.kes back.txt",
       0,
       "",
       "",
       {{"back.txt", "old\n"}}},
      {"a read error", "$E /proc/self/mem", 1, "", "encryptor: 无法读取文件：/proc/self/mem\n", {}},
      {"a read error on a decoding thread",
       "$D -T 4 /proc/self/mem back.txt",
       1,
       "",
       "decryptor: 无法读取文件：/proc/self/mem\n",
       {}},
      {"a memory limit",
       "ulimit -v 60000; $D long.kes long.txt",
       1,
       "",
       "decryptor: 内存不足\n",
       {}},
      {"a loop of links",
       "ln -s b a; ln -s a b; $E a",
       1,
       "",
       "encryptor: 无法打开文件：a（符号链接层数太多或成环）\n",
       {}},
      {"--version into a full device",
       "$E --version > /dev/full",
       1,
       "",
       "encryptor: 无法写入文件：标准输出\n",
       {}},
      {"--help into a full device",
       "$D --help > /dev/full",
       1,
       "",
       "decryptor: 无法写入文件：标准输出\n",
       {}},
      {"an ACL and a user attribute are kept",
       "chmod 600 out.txt; setfacl -m u:nobody:rw out.txt; setfattr -n user.note -v kept out.txt; "
       "$D Kestrom out.txt && getfacl -cp out.txt && getfattr --only-values -n user.note out.txt",
       0,
       "user::rw-\nuser:nobody:rw-\ngroup::---\nmask::rw-\nother::---\n\nkept",
       "",
       {{"out.txt", text}}},
      {"two readers of one standard input, on threads and on one",
       "{ $D -T 4 - a.txt; $D -T 4 - b.txt; } < Kestrom; { $D -T 1 - c.txt; $D -T 1 - d.txt; } < "
       "Kestrom",
       0,
       "",
       "",
       {{"a.txt", text}, {"b.txt", ""}, {"c.txt", text}, {"d.txt", ""}}},
      {"/dev/stdin named, read from where the stream stands",
       "{ read -r skipped; $D /dev/stdin b.txt; } < Kestrom",
       0,
       "",
       "",
       {{"b.txt", "abc\n"}}},
      {"a link to /dev/stdout appended",
       "echo 'LOG LINE' > log.txt; ln -s /dev/stdout so; $D Kestrom so >> log.txt",
       0,
       "",
       "",
       {{"log.txt", "LOG LINE\n" + text}}},
      {"/dev/stdout spelled other ways",
       "$D Kestrom /dev//stdout | cat; $D Kestrom /dev/./stdout | cat; ln -s /dev/stdout so; "
       "$D Kestrom so | cat",
       0,
       text + text + text,
       "",
       {}},
      {"a closed standard output",
       "$D Kestrom - >&-",
       1,
       "",
       "decryptor: 无法写入文件：标准输出（文件描述符没有打开）\n",
       {}},
      {"a closed standard input",
       "$D - back.txt <&-",
       1,
       "",
       "decryptor: 无法打开文件：标准输入（文件描述符没有打开）\n",
       {}},
      {"a descriptor open for writing, as the input",
       "$D /dev/stdout back.txt > f.txt",
       1,
       "",
       "decryptor: 无法打开文件：/dev/stdout（文件描述符没有为读取打开）\n",
       {}},
      {"a descriptor open for reading, as the output",
       "$D Kestrom /dev/stdin < out.txt",
       1,
       "",
       "decryptor: 无法写入文件：/dev/stdin（文件描述符没有为写入打开）\n",
       {{"out.txt", "old\n"}}},
      {"a pipe whose reader has gone, with SIGPIPE ignored",
       "trap '' PIPE; yes text 2>/dev/null | head -c 3000000 > many.txt; $E many.txt - | head -c 1 "
       "> "
       "/dev/null; "
       "echo ${PIPESTATUS[0]}",
       0,
       "1\n",
       "encryptor: 无法写入文件：标准输出（管道已关闭）\n",
       {}},
      {"control characters in a name",
       "$E $'nope\\e]0;PWNED\\a'",
       1,
       "",
       "encryptor: 无法打开文件：nope\\e]0;PWNED\\a（文件不存在）\n",
       {}},
      {"a file of zeros",
       "$E /dev/zero",
       1,
       "",
       "encryptor: /dev/zero：第 1 行含有空字节，不是文本文件\n",
       {}},
      {"an output under a file",
       "$D Kestrom out.txt/back.txt",
       1,
       "",
       "decryptor: 无法写入文件：out.txt/back.txt（文件夹不存在）\n",
       {{"out.txt", "old\n"}}},
      {"an input under a file",
       "$E out.txt/f.txt",
       1,
       "",
       "encryptor: 无法打开文件：out.txt/f.txt（文件夹不存在）\n",
       {}},
      {"an output in a missing folder",
       "$D Kestrom nod/back.txt",
       1,
       "",
       "decryptor: 无法写入文件：nod/back.txt（文件夹不存在）\n",
       {}},
      {"the decryptor's dialogue given its own standard input as the cipher file",
       "printf '/dev/stdin\\nback.txt\\n' | $D",
       1,
       "请输入要解密的文件名:\n请输入输出文件名:\nKestrom 出品\n请按任意键继续. . .\n",
       "无法打开文件：/dev/stdin（它就是输入文件名的标准输入，不能同时用作输入文件）\n",
       {}},
      // As ">" keeps them: root keeps every mode bit; an owner without that privilege loses
      // set-user-ID, and set-group-ID where the group may execute.
      {"mode bits beyond rwx, replaced by root",
       "chmod 7755 out.txt; $D Kestrom out.txt && stat -c %a out.txt",
       0,
       "7755\n",
       "",
       {{"out.txt", text}}},
      {"mode bits beyond rwx, replaced by their owner",
       "rm out.txt; echo old > out.txt; echo old > ref.txt; chmod 7775 out.txt ref.txt; "
       "echo new > ref.txt; $D Kestrom out.txt && stat -c %a out.txt ref.txt",
       0,
       "1775\n1775\n",
       "",
       {{"out.txt", text}},
       testing::User::unprivileged},
  };
  // Big enough for the limits: 13 KB of cipher, and one line whose decoding needs 200 MB.
  const std::string big = some_text(100);
  const std::string long_cipher = cipher_of(std::string(1 << 24, 'x') + "\n");
  for (const ShellCase& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef KESTROM_SANITIZED
    // AddressSanitizer reserves terabytes of address space, which no memory limit allows.
    if (c.script.find("ulimit -v") != std::string::npos) continue;
#endif
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);  // for the unprivileged user
    write_file(dir / "Kestrom", cipher_of(text));
    write_file(dir / "out.txt", "old\n");
    if (c.script.find("big.txt") != std::string::npos) write_file(dir / "big.txt", big);
    if (c.script.find("long.kes") != std::string::npos) write_file(dir / "long.kes", long_cipher);
    const std::string script =
        std::string("E=") + ENCRYPTOR_PATH + "; D=" + DECRYPTOR_PATH + "; " + c.script;
    const ProcessResult run =
        testing::run_program("/bin/bash", dir.path(), "", {"-c", script}, c.user);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, contents] : c.files) EXPECT_EQ(read_file(dir / name), contents) << name;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
  }
}

// Under a memory limit each run converts, or says "内存不足" with the old output kept: never an
// abort. From a limit that fits one thread down to one that fits nothing, with the default
// threads and with eight, on the longest line and on ordinary text.
TEST(Outputs, AMemoryLimitNeverAborts) {
#ifdef KESTROM_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, which no limit allows";
#endif
  TempDir dir;
  const std::string long_text = std::string(std::size_t{1} << 24, 'x') + "\n";
  const std::string text = some_text(20000);
  write_file(dir / "long.txt", long_text);
  write_file(dir / "long.kes", cipher_of(long_text));
  write_file(dir / "text.txt", text);
  struct Job {
    const char* program;
    const char* input;
    const std::string& expected;
  };
  const std::string long_cipher = read_file(dir / "long.kes");
  const Job jobs[] = {{ENCRYPTOR_PATH, "long.txt", long_cipher},
                      {DECRYPTOR_PATH, "long.kes", long_text},
                      {ENCRYPTOR_PATH, "text.txt", cipher_of(text)}};
  for (const int limit_kib : {300000, 150000, 100000, 70000, 40000, 15000}) {
    for (const char* threads : {"", "-T 8"}) {
      for (const Job& job : jobs) {
        SCOPED_TRACE(std::string(job.input) + " " + threads + " under " +
                     std::to_string(limit_kib) + " KiB");
        write_file(dir / "out", "old\n");
        const std::string script = "ulimit -v " + std::to_string(limit_kib) + "; exec " +
                                   job.program + " " + threads + " " + job.input + " out";
        const ProcessResult run = testing::run_program("/bin/bash", dir.path(), "", {"-c", script});
        ASSERT_EQ(run.signal, 0) << run.err;
        if (run.status == 0) {
          EXPECT_TRUE(read_file(dir / "out") == job.expected);
        } else {
          EXPECT_EQ(run.status, 1);
          EXPECT_NE(run.err.find("内存不足"), std::string::npos) << run.err;
          EXPECT_EQ(read_file(dir / "out"), "old\n");
        }
      }
    }
  }
}

// In a folder with the sticky bit another user's file may be written but not renamed over: that
// is said before anything is converted, and the file stays as it was.
TEST(Outputs, AnotherUsersFileInAStickyFolderIsRefusedFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all | fs::perms::sticky_bit);
  write_file(dir / "Kestrom", cipher_of("text\n"));
  write_file(dir / "out.txt", "old\n");
  fs::permissions(dir / "out.txt", fs::perms::all);
  const ProcessResult run = testing::run_program(
      DECRYPTOR_PATH, dir.path(), "", {"Kestrom", "out.txt"}, testing::User::unprivileged);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "decryptor: 无法写入文件：out.txt（所在目录只允许文件的所有者替换它）\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "old\n");
  expect_only(dir.path(), {"Kestrom", "out.txt"});
}

// The new file's data reach the disk before its name does: fsync, then rename, then the
// directory's fsync.
TEST(Outputs, AreSyncedBeforeTheyAreRenamed) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  write_file(dir / "f.txt", "abc\n");
  ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer cannot work under ptrace
  const auto calls_of_a_run = [&] {
    const ProcessResult run =
        testing::run_program("/usr/bin/strace", dir.path(), "",
                             {"-e", "trace=fsync,fdatasync,rename,renameat,renameat2,linkat", "-o",
                              (dir / "calls").string(), ENCRYPTOR_PATH, "f.txt", "out.kes"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::string order;
    const std::string calls = read_file(dir / "calls");
    for (std::size_t at = 0; at < calls.size();) {
      const std::size_t end = calls.find('\n', at);
      const std::string line = calls.substr(at, end - at);
      if (line.starts_with("fsync(")) order += "fsync ";
      if (line.starts_with("rename")) order += "rename ";
      if (line.starts_with("linkat(") && line.find(" = 0") != std::string::npos) order += "link ";
      at = end == std::string::npos ? calls.size() : end + 1;
    }
    return order;
  };
  // A new output is linked straight to its name where the file system has unnamed files; one
  // that is there is replaced through a temporary name.
  const bool unnamed = has_unnamed_files(dir.path());
  EXPECT_EQ(calls_of_a_run(), unnamed ? "fsync link fsync " : "fsync rename fsync ");
  EXPECT_EQ(calls_of_a_run(), unnamed ? "fsync link rename fsync " : "fsync rename fsync ");
  EXPECT_EQ(read_file(dir / "out.kes"), "0000C4623B7FFE63\n");
}

// The first file on two fresh tmpfs mounts has the same inode: only the device tells them apart.
TEST_F(SmallDisk, FilesOnTwoDisksAreNotTheSameFile) {
  mount_small("size=64k");
  const fs::path other = dir / "other";
  fs::create_directory(other);
  if (::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP();
  write_file(disk / "f.txt", "abc\n");
  write_file(other / "out.kes", "old\n");
  struct stat a, b;
  ASSERT_EQ(::stat((disk / "f.txt").c_str(), &a), 0);
  ASSERT_EQ(::stat((other / "out.kes").c_str(), &b), 0);
  if (a.st_ino != b.st_ino) GTEST_SKIP() << "the two first files have different inodes here";
  const ProcessResult run = testing::run_program(
      ENCRYPTOR_PATH, dir.path(), "", {(disk / "f.txt").string(), (other / "out.kes").string()});
  ::umount(other.c_str());
  EXPECT_EQ(run.status, 0) << run.err;
}

// Replacing another user's file, as root, leaves it theirs.
TEST(Outputs, ReplacingKeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to own a file as another user";
  TempDir dir;
  write_file(dir / "Kestrom", cipher_of("A\n"));
  write_file(dir / "out.txt", "old\n");
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chown((dir / "out.txt").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod((dir / "out.txt").c_str(), 0640), 0);
  const ProcessResult run =
      testing::run_program(DECRYPTOR_PATH, dir.path(), "", {"Kestrom", "out.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(dir / "out.txt"), "A\n");
}

}  // namespace
}  // namespace kestrom
