#include "kestrom/cipher.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kestrom {
namespace {

std::string encoded(std::string_view text) {
  LineCodec codec;
  std::string cipher;
  codec.encodeline(text, cipher);
  return cipher;
}

struct Vector {
  std::string text;
  std::string cipher;
};

const Vector kVectors[] = {
    {"", "00000000"},
    {"A", "00004100"},
    {"AB", "00004142"},
    {"abc", "0000C4623B7FFE63"},
    {"abcde", "000129C60001268E000062FE3B7ED237"},
};

TEST(Encodeline, KnownCipherLines) {
  for (const Vector& v : kVectors) EXPECT_EQ(encoded(v.text), v.cipher + "\n") << v.text;
}

TEST(Encodeline, GroupCountIsTheTransformLengthOfThePairs) {
  for (std::size_t len : {1, 2, 3, 4, 5, 8, 9, 1000, 1025}) {
    const std::size_t pairs = (len + 1) / 2;
    std::size_t lim = 1;
    while (lim < pairs) lim *= 2;
    EXPECT_EQ(encoded(std::string(len, 'x')).size(), 8 * lim + 1) << len;
  }
}

TEST(Decodeline, KnownCipherLines) {
  LineCodec codec;
  for (const Vector& v : kVectors) {
    std::string text;
    ASSERT_TRUE(codec.decodeline(v.cipher, text)) << v.cipher;
    EXPECT_EQ(text, v.text + "\n");
  }
}

TEST(Decodeline, IgnoresTheCharactersAfterTheLastWholeGroup) {
  struct Case {
    std::string cipher, text;
  };
  for (const Case& c : {Case{"", ""}, Case{"1", ""}, Case{"1234567", ""}, Case{"00004142xyz", "AB"},
                        Case{"0000C4623B7FFE63\r", "abc"}, Case{"0000c4623b7ffe63", "abc"}}) {
    LineCodec codec;
    std::string text;
    ASSERT_TRUE(codec.decodeline(c.cipher, text)) << c.cipher;
    EXPECT_EQ(text, c.text + "\n") << c.cipher;
  }
}

TEST(LineCodec, EveryByteValueComesBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  LineCodec codec;
  for (const std::string& text : {all, std::string("\xFF\xFF"), std::string("\xC4\xE3\xBA\xC3")}) {
    std::string cipher, back;
    codec.encodeline(text, cipher);
    cipher.pop_back();
    ASSERT_TRUE(codec.decodeline(cipher, back));
    EXPECT_EQ(back, text + "\n");
  }
}

TEST(LineCodec, ALongLineLeavesNothingBehindForTheNextOne) {
  LineCodec codec;
  std::string cipher;
  codec.encodeline(std::string(5000, 'z'), cipher);
  codec.encodeline("abc", cipher);
  const auto lf = cipher.find('\n');
  std::string text;
  ASSERT_TRUE(codec.decodeline(std::string_view(cipher).substr(0, lf), text));
  ASSERT_TRUE(codec.decodeline(std::string_view(cipher).substr(lf + 1, 16), text));
  EXPECT_EQ(text, std::string(5000, 'z') + "\nabc\n");
}

}  // namespace
}  // namespace kestrom
