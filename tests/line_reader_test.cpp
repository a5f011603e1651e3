// The line reader cut at every place: lines, line ends kept or not, the cap, lines in parts.
#include "kestrom/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrom {
namespace {

using namespace std::string_literals;

std::vector<std::string> lines_of(std::string_view bytes, std::size_t piece) {
  MemorySource source(bytes, piece);
  // The limit of 16 MiB lies above the longest line used with this helper, 3,000,000 bytes. Any
  // status but `line` ends the loop, so an unexpected refusal shows as missing lines.
  LineReader reader(source, 1 << 24);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.getstring(line) == LineStatus::line) lines.emplace_back(line);
  return lines;
}

// The lines as getpart gives them, put together again; `parts` counts the parts of each line.
std::vector<std::string> lines_in_parts(std::string_view bytes, std::size_t piece,
                                        std::vector<std::size_t>* parts = nullptr) {
  MemorySource source(bytes, piece);
  LineReader reader(source, 1 << 24);
  std::vector<std::string> lines;
  std::string_view part;
  bool complete = true;
  // Starts true so that the first part opens the first line; after that, the `complete` flag of
  // the previous part decides. An empty line still arrives as one empty part and gets its own
  // entry.
  bool new_line = true;
  while (reader.getpart(part, complete) == LineStatus::line) {
    if (new_line) {
      lines.emplace_back();
      if (parts) parts->push_back(0);
    }
    lines.back().append(part);
    if (parts) {
      ++parts->back();
      EXPECT_LE(part.size(), std::size_t{1} << 20) << "a part larger than the reader's buffer";
      // The number counts from 1 and stays the same through all parts of a line, so it must equal
      // the lines begun so far.
      EXPECT_EQ(reader.line_number(), lines.size());
    }
    new_line = complete;
  }
  return lines;
}

TEST(LineReader, SplitsAtLfOnlyWhateverThePieceSize) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string big(3'000'000, 'q');
  // An LF ends a line but does not begin another: "a\n" is one line, "a\n\n\nb" is four. CR, 0x1A
  // and NUL are ordinary bytes. The NUL case needs the `s` suffix, as a plain literal would be cut
  // at the NUL.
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
      // Skips pieces of 1 and 2 for the 3,000,004-byte case, which would take over a million
      // reads; pieces of 7 still cut it at many places.
      if (piece < 7 && c.bytes.size() > 100000) continue;
      EXPECT_EQ(lines_of(c.bytes, piece), c.lines)
          << c.bytes.substr(0, 20) << " in pieces of " << piece;
      EXPECT_EQ(lines_in_parts(c.bytes, piece), c.lines)
          << c.bytes.substr(0, 20) << " in parts, pieces of " << piece;
    }
  }
}

// A long line comes in parts no larger than the reader's buffer, whatever its end.
TEST(LineReader, GivesALongLineInParts) {
  const std::string big(3'000'000, 'q');
  for (const std::string& bytes : {big, big + "\n", "a\n" + big + "\nb\n", big + "\n" + big}) {
    std::vector<std::size_t> parts;
    const std::vector<std::string> lines = lines_in_parts(bytes, std::string_view::npos, &parts);
    EXPECT_EQ(lines, lines_of(bytes, std::string_view::npos));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Checks both directions: a line over 1,048,576 bytes must be split, and a shorter one must
      // come whole. `big` needs at least three parts, while "a" and "b" get one.
      EXPECT_EQ(parts[i] > 1, lines[i].size() > (1u << 20)) << "line " << i + 1;
    }
  }
}

TEST(LineReader, RefusesTheFirstLineOverTheLimitWithItsNumber) {
  // With a limit of 4, "abcd" just fits. The third line is over by one byte with an LF, over by
  // one at the end of input, and then far over. The empty second line must be counted for the
  // number to be 3.
  for (const std::string bytes : {"abcd\n\nabcde\nab\n", "abcd\n\nabcde", "abcd\n\nabcdefghijk"}) {
    for (std::size_t piece : {std::size_t{1}, std::string_view::npos}) {
      for (const bool in_parts : {false, true}) {
        MemorySource source(bytes, piece);
        LineReader reader(source, 4);
        std::string_view line;
        bool complete = true;
        const auto next = [&] {
          return in_parts ? reader.getpart(line, complete) : reader.getstring(line);
        };
        ASSERT_EQ(next(), LineStatus::line);
        EXPECT_EQ(line, "abcd");
        ASSERT_EQ(next(), LineStatus::line);
        // In parts too, the refusal comes on the first call for this line, before any piece of it
        // is handed out.
        EXPECT_EQ(next(), LineStatus::too_long) << bytes;
        EXPECT_EQ(reader.line_number(), 3u);
      }
    }
  }
}

TEST(LineReader, ALongLineWithoutEndIsRefusedBeforeItIsAllRead) {
  // Fills whatever buffer it gets and does not report an end, so only the reader's limit can stop
  // the loop. `total` shows how far it read.
  class Endless final : public ByteSource {
   public:
    std::size_t read(std::span<char> buf) override {
      std::fill(buf.begin(), buf.end(), 'x');
      total += buf.size();
      return buf.size();
    }
    std::size_t total = 0;
  } endless;
  {
    LineReader reader(endless, 1 << 20);
    std::string_view line;
    EXPECT_EQ(reader.getstring(line), LineStatus::too_long);
    // The limit is 1 MiB; up to 8 MiB leaves room for buffering but not for reading on without
    // bound.
    EXPECT_LT(endless.total, std::size_t{8} << 20);
  }
  endless.total = 0;
  LineReader reader(endless, 3 << 20);
  std::string_view part;
  bool complete = true;
  LineStatus status;
  while ((status = reader.getpart(part, complete)) == LineStatus::line) EXPECT_FALSE(complete);
  EXPECT_EQ(status, LineStatus::too_long);
  EXPECT_EQ(reader.line_number(), 1u);
  EXPECT_LT(endless.total, std::size_t{5} << 20);
}

}  // namespace
}  // namespace kestrom
