#include "kestrom/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrom {
namespace {

using namespace std::string_literals;

std::vector<std::string> lines_of(std::string_view bytes, std::size_t piece,
                                  std::size_t max_line = 1 << 24) {
  MemorySource source(bytes, piece);
  LineReader reader(source, max_line);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.getstring(line) == LineStatus::line) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, SplitsAtLfOnlyWhateverThePieceSize) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string big(3'000'000, 'q');
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n\nb", {"a", "", "", "b"}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"x\x1Ay\n\x1A", {"x\x1Ay", "\x1A"}},
      {"ab\0cd\n"s, {"ab\0cd"s}},
      {"\xC4\xE3\xBA\xC3\n", {"\xC4\xE3\xBA\xC3"}},
      {"s\n" + big + "\nt", {"s", big, "t"}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{65536},
                              std::string_view::npos}) {
      if (piece < 7 && c.bytes.size() > 100000) continue;
      EXPECT_EQ(lines_of(c.bytes, piece), c.lines)
          << c.bytes.substr(0, 20) << " in pieces of " << piece;
    }
  }
}

TEST(LineReader, RefusesTheFirstLineOverTheLimitWithItsNumber) {
  for (const std::string bytes : {"abcd\n\nabcde\nab\n", "abcd\n\nabcde", "abcd\n\nabcdefghijk"}) {
    for (std::size_t piece : {std::size_t{1}, std::string_view::npos}) {
      MemorySource source(bytes, piece);
      LineReader reader(source, 4);
      std::string_view line;
      ASSERT_EQ(reader.getstring(line), LineStatus::line);
      EXPECT_EQ(line, "abcd");
      ASSERT_EQ(reader.getstring(line), LineStatus::line);
      EXPECT_EQ(reader.getstring(line), LineStatus::too_long) << bytes;
      EXPECT_EQ(reader.line_number(), 3u);
    }
  }
}

TEST(LineReader, ALongLineWithoutEndIsRefusedBeforeItIsAllRead) {
  class Endless final : public ByteSource {
   public:
    std::size_t read(std::span<char> buf) override {
      std::fill(buf.begin(), buf.end(), 'x');
      total += buf.size();
      return buf.size();
    }
    std::size_t total = 0;
  } endless;
  LineReader reader(endless, 1 << 20);
  std::string_view line;
  EXPECT_EQ(reader.getstring(line), LineStatus::too_long);
  EXPECT_LT(endless.total, std::size_t{8} << 20);
}

}  // namespace
}  // namespace kestrom
