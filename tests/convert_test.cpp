// Whole-file conversions over memory: every line converted, and the first refused one reported.
#include "kestrom/convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kestrom/cipher.hpp"
#include "support/conversions.hpp"

namespace kestrom {
namespace {

using namespace std::string_literals;

using testing::cipher_of;
using testing::Converted;
using testing::decrypted;
using testing::encrypted;

TEST(Encrypt, EveryLineToTheEndEmptyOnesIncluded) {
  const Converted c = encrypted("A\n\nabc\n\n\nAB");
  EXPECT_EQ(c.outcome.fault, Fault::none);
  EXPECT_EQ(c.bytes, "00004100\n00000000\n0000C4623B7FFE63\n00000000\n00000000\n00004142\n");
}

TEST(Encrypt, EmptyInputGivesEmptyCipher) {
  const Converted c = encrypted("");
  EXPECT_EQ(c.outcome.fault, Fault::none);
  EXPECT_EQ(c.bytes, "");
}

TEST(Encrypt, ACarriageReturnBelongsToItsLine) {
  EXPECT_EQ(encrypted("A\r\n").bytes, encrypted("A\r").bytes);
  EXPECT_NE(encrypted("A\r\n").bytes, encrypted("A\n").bytes);
}

TEST(Encrypt, RefusesTheLineWithAByteZero) {
  const Converted c = encrypted("ok\n\nab\0cd\nmore\n"s);
  EXPECT_EQ(c.outcome.fault, Fault::nul_byte);
  EXPECT_EQ(c.outcome.refused_line, 3u);
  // Over the cap too (/dev/zero): that it is no text says more than that it is long.
  const Converted zeros = encrypted("ok\n" + std::string(kMaxTextLine + 100, '\0'));
  EXPECT_EQ(zeros.outcome.fault, Fault::nul_byte);
  EXPECT_EQ(zeros.outcome.refused_line, 2u);
}

// A text saved as UTF-16 (Notepad's "Unicode") starts with its byte-order mark and holds 0 bytes:
// it is said to be UTF-16, so that it can be saved again as UTF-8 or ANSI.
TEST(Encrypt, SaysThatAUtf16TextIsOne) {
  for (const std::string& utf16 :
       {"\xFF\xFEh\0i\0\n\0"s, "\xFE\xFF\0h\0i\0\n"s, "\xFF\xFE\n\0h\0"s}) {
    const Converted c = encrypted(utf16);
    EXPECT_EQ(c.outcome.fault, Fault::utf16_text);
  }
  // Without the mark, or with it on a later line, a 0 byte is only that.
  EXPECT_EQ(encrypted("h\0i\0"s).outcome.fault, Fault::nul_byte);
  EXPECT_EQ(encrypted("ok\n\xFF\xFEh\0"s).outcome.fault, Fault::nul_byte);
  // A UTF-16 text of characters without 0 bytes comes back as it is, as any bytes do.
  EXPECT_EQ(encrypted("\xFF\xFE\x60\x4F\x7D\x59"s).outcome.fault, Fault::none);
}

// The limits, as literals: text lines of 2^24 bytes, cipher lines of 8 * 2^23
// characters and the up to 7 ignored after them (a Windows CR).
TEST(Encrypt, TakesLinesUpToTheCapAndRefusesLonger) {
  const std::string longest(std::size_t{1} << 24, '\xB0');
  const Converted ok = encrypted("a\n" + longest + "\n");
  ASSERT_EQ(ok.outcome.fault, Fault::none);
  EXPECT_EQ(ok.bytes.size(), 9 + 8 * (std::size_t{1} << 23) + 1);
  std::string with_cr = ok.bytes;
  with_cr.back() = '\r';
  with_cr.push_back('\n');
  const Converted back = decrypted(with_cr);
  ASSERT_EQ(back.outcome.fault, Fault::none);
  EXPECT_EQ(back.bytes, "a\n" + longest + "\n");

  const Converted refused = encrypted("a\n" + longest + "!\n");
  EXPECT_EQ(refused.outcome.fault, Fault::line_too_long);
  EXPECT_EQ(refused.outcome.refused_line, 2u);
}

TEST(Decrypt, EveryLineToTheEndShortOnesAsEmptyLines) {
  const Converted c = decrypted(
      "00004100\n\n0000C4623B7FFE63\r\n1234567\n00000000\n"
      "000129C60001268E000062FE3B7ED237\n00004142");
  EXPECT_EQ(c.outcome.fault, Fault::none);
  EXPECT_EQ(c.bytes, "A\n\nabc\n\n\nabcde\nAB\n");
}

// A last line without its line end whose length falls exactly where the reader gives a long
// line's first part: read whole, and through a pipe a few bytes at a time.
TEST(Decrypt, TakesALastLineWithoutLineEndThatEndsAtAPartBorder) {
  const std::string text = "first\n" + std::string(std::size_t{1} << 17, 'p') + "\n";
  std::string cipher = cipher_of(text);
  cipher.pop_back();
  ASSERT_EQ(cipher.size() - cipher.find('\n') - 1, std::size_t{1} << 19);
  for (const std::size_t piece : {std::string_view::npos, std::size_t{4096}, std::size_t{1000}}) {
    const Converted back = decrypted(cipher, nullptr, piece);
    EXPECT_EQ(back.outcome.fault, Fault::none) << piece;
    EXPECT_TRUE(back.bytes == text) << piece;
  }
}

TEST(Decrypt, RefusesTheFirstCorruptLineWithItsNumber) {
  const Converted c = decrypted("00004100\n\n0000C4623B7FFE64\n0000410G\n");
  EXPECT_EQ(c.outcome.fault, Fault::not_cipher);
  EXPECT_EQ(c.outcome.refused_line, 3u);
}

TEST(Decrypt, RefusesALineOverTheLongestCipherLine) {
  const Converted c =
      decrypted("00004100\n" + std::string(8 * (std::size_t{1} << 23) + 8, '0') + "\n");
  EXPECT_EQ(c.outcome.fault, Fault::line_too_long);
  EXPECT_EQ(c.outcome.refused_line, 2u);
}

TEST(Encrypt, HandsTheSinkLargeWrites) {
  class CountingSink final : public ByteSink {
   public:
    void write(std::string_view bytes) override {
      if (writes++ > 0) smallest = std::min(smallest, last);
      total += bytes.size();
      last = bytes.size();
    }
    std::size_t writes = 0, total = 0, last = 0, smallest = SIZE_MAX;
  } sink;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line\n";
  MemorySource source(text);
  ASSERT_EQ(encrypt(source, sink).fault, Fault::none);
  EXPECT_EQ(sink.total, 100000u * 17);
  EXPECT_GE(sink.smallest, std::size_t{1} << 16) << "a small write before the last one";
  EXPECT_LE(sink.writes, sink.total / (std::size_t{1} << 16) + 1);
}

}  // namespace
}  // namespace kestrom
