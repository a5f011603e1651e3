// More text and lines than 32 bits can count, through FIFOs: slow, so labelled "huge".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "kestrom/convert.hpp"
#include "support/conversions.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace kestrom {
namespace {

using testing::cipher_of;
using testing::Process;
using testing::ProcessResult;
using testing::TempDir;

// More than 4 GiB of text in more than 2^31 lines, from a generator through a FIFO, with the
// cipher going to a FIFO that this test reads and checks: no disk, and memory that stays flat.
TEST(Huge, MoreTextAndLinesThan32BitsCount) {
  TempDir dir;
  const std::string long_line(1100, 'k');
  // One unit is 1024 lines: 1100 letters and their LF, then 1023 empty lines, 2124 bytes in all.
  const std::string unit_text = long_line + "\n" + std::string(1023, '\n');
  const std::string unit_cipher = cipher_of(unit_text);
  // 2^21 units of 1024 lines make exactly 2^31 lines, so the extra 2^11 units carry the count past
  // it: 2,099,200 units, 2,149,580,800 lines and 4,458,700,800 bytes.
  constexpr std::uint64_t kUnits = (1u << 21) + (1u << 11);
  constexpr std::uint64_t kLines = kUnits * 1024;
  static_assert(kLines > (std::uint64_t{1} << 31));
  ASSERT_GT(kUnits * unit_text.size(), std::uint64_t{1} << 32);

  ASSERT_EQ(::mkfifo((dir / "in.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "Kestrom").c_str(), 0600), 0);
  const pid_t generator = ::fork();
  // The child leaves through _exit on every path, so it does not return into the test runner or
  // run destructors on its copy of `dir`.
  if (generator == 0) {
    std::string block;
    for (int i = 0; i < 256; ++i) block += unit_text;
    // Opening a FIFO for writing blocks until a reader opens it, so the generator waits here for
    // the encryptor.
    const int fd = ::open((dir / "in.txt").c_str(), O_WRONLY);
    for (std::uint64_t u = 0; fd >= 0 && u < kUnits; u += 256) {
      const std::size_t size = unit_text.size() * std::min<std::uint64_t>(256, kUnits - u);
      // A write to a FIFO may take fewer bytes than asked, so the loop goes on from where it
      // stopped.
      for (std::size_t at = 0; at < size;) {
        const ssize_t put = ::write(fd, block.data() + at, size - at);
        if (put <= 0) ::_exit(1);
        at += static_cast<std::size_t>(put);
      }
    }
    ::_exit(0);
  }
  Process encryptor(ENCRYPTOR_PATH, dir.path(), "in.txt\n");

  // This open waits for a writer in turn, so the encryptor has to be started before it.
  const int fd = ::open((dir / "Kestrom").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string buf(unit_cipher.size() * 64, '\0');
  std::uint64_t units = 0, filled = 0, wrong = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buf.data() + filled, buf.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::uint64_t>(got);
    // Whole units are compared in place and the remainder moves to the front. Less than one unit
    // is left each time, so the next read has room and a result of 0 means the end, not a full
    // buffer.
    std::size_t whole = filled / unit_cipher.size();
    for (std::size_t i = 0; i < whole; ++i) {
      wrong += std::memcmp(buf.data() + i * unit_cipher.size(), unit_cipher.data(),
                           unit_cipher.size()) != 0;
    }
    units += whole;
    filled -= whole * unit_cipher.size();
    std::memmove(buf.data(), buf.data() + whole * unit_cipher.size(), filled);
  }
  ::close(fd);
  const ProcessResult run = encryptor.wait();
  int generated;
  ::waitpid(generator, &generated, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  // Bytes still held after the end are an incomplete unit, which the unit count alone would not
  // show.
  EXPECT_EQ(filled, 0u) << "a cipher line cut short";
  EXPECT_EQ(units * 1024, kLines) << "lines converted";
  EXPECT_EQ(wrong, 0u) << "units converted wrong";
  // 64 MiB, far below the 4 GiB of text, so holding the whole input or output would fail here.
  EXPECT_LT(run.peak_kib, 64 * 1024) << "peak memory";
  std::cout << units * 1024 << " lines, " << units * unit_text.size() << " bytes of text, "
            << units * unit_cipher.size() << " bytes of cipher; encryptor peak " << run.peak_kib
            << " KiB\n";
}

}  // namespace
}  // namespace kestrom
