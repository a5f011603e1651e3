// Windows text mode: CR LF at every cut, lone CRs, Ctrl-Z at the end and before more text.
#include "kestrom/text_mode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrom {
namespace {

std::string read_all(ByteSource& source, std::size_t buf_size) {
  std::string all, buf(buf_size, '\0');
  while (const std::size_t got = source.read(buf)) all.append(buf, 0, got);
  return all;
}

TEST(TextModeSource, ReadsCrLfAsLfAndEndsAtCtrlZ) {
  struct Case {
    std::string raw, text;
  };
  const Case cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"lone\rcr\r", "lone\rcr\r"},
      {"\r\r\n\n", "\r\n\n"},
      {"kept\x1Agone\r\nnever", "kept"},
      {"\x1A", ""},
      {"bare\nlf\n", "bare\nlf\n"},
      {std::string(70000, 'x') + "\r\n" + std::string(70000, 'y') + "\r",
       std::string(70000, 'x') + "\n" + std::string(70000, 'y') + "\r"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::string_view::npos}) {
      for (std::size_t buf : {std::size_t{1}, std::size_t{5}, std::size_t{1} << 20}) {
        MemorySource raw(c.raw, piece);
        TextModeSource text(raw);
        EXPECT_EQ(read_all(text, buf), c.text)
            << c.raw.substr(0, 20) << " pieces " << piece << " buffer " << buf;
      }
    }
  }
}

// Ctrl-Z ends the text where only line ends follow; before more text it ends it too, but says
// so, and whether it stood inside a line.
TEST(TextModeSource, TellsWhetherTextFollowsCtrlZ) {
  struct Case {
    std::string raw, text;
    bool cut_short, mid_line;
  };
  const Case cases[] = {
      {"ab\x1A", "ab", false, false},
      {"ab\r\n\x1A\r\n\n\r", "ab\n", false, false},
      {"ab\x1A"
       "cd",
       "ab", true, true},
      {"ab\r\n\x1A"
       "cd\r\n",
       "ab\n", true, false},
      {"\x1A\r\nx", "", true, false},
      {"ab\r\x1A\r\n", "ab\r", false, false},
      {"ab\x1A\r\n\x1A", "ab", true, true},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::string_view::npos}) {
      MemorySource raw(c.raw, piece);
      TextModeSource text(raw);
      EXPECT_EQ(read_all(text, 3), c.text) << c.raw;
      EXPECT_EQ(text.cut_short(), c.cut_short) << c.raw;
      if (c.cut_short) {
        EXPECT_EQ(text.ended_mid_line(), c.mid_line) << c.raw;
      }
    }
  }
}

TEST(TextModeSink, WritesLfAsCrLf) {
  StringSink raw;
  TextModeSink text(raw);
  text.write("a\nb\r\n");
  text.write("\n\n");
  EXPECT_EQ(raw.bytes(), "a\r\nb\r\r\n\r\n\r\n");
}

}  // namespace
}  // namespace kestrom
