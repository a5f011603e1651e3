// The texts table: every text in GBK, and the placeholders filled in.
#include "kestrom/cli/texts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/iconv.hpp"

namespace kestrom::cli {
namespace {

// A redirected Windows console stream carries the texts as GBK.
TEST(Texts, EveryTextHasAGbkForm) {
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    EXPECT_FALSE(text(id).empty()) << i;
    EXPECT_NO_THROW(testing::gbk(text(id))) << text(id);
  }
}

TEST(Texts, FieldsAreFilledInOnceEach) {
  EXPECT_EQ(text(Text::nul_byte, "a{line}.txt", 12),
            "a{line}.txt：第 12 行含有空字节，不是文本文件");
  EXPECT_EQ(text(Text::cannot_open, "{file}"), "无法打开文件：{file}");
  EXPECT_EQ(text(Text::not_cipher, "abcdefgh{file}{line}", 7),
            "abcdefgh{file}{line}：第 7 行不是密文，文件已损坏");
}

// A name cannot send the terminal an escape sequence: its control characters are shown escaped,
// and everything else (backslashes of Windows paths, Chinese) as it is.
TEST(Texts, ControlCharactersInNamesAreShownEscaped) {
  EXPECT_EQ(text(Text::cannot_open, "nope\x1b]0;PWNED\a\t\r\n\x01\x7f"),
            "无法打开文件：nope\\e]0;PWNED\\a\\t\\r\\n\\x01\\x7f");
  EXPECT_EQ(text(Text::cannot_open, "C:\\文件\\f.txt"), "无法打开文件：C:\\文件\\f.txt");
}

}  // namespace
}  // namespace kestrom::cli
