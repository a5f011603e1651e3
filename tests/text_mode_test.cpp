// Windows text mode: CR LF at every cut, lone CRs, Ctrl-Z at the end and before more text.
#include "kestrom/text_mode.hpp"

#include <gtest/gtest.h>

#include <string>

#include "kestrom/background_sink.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/decrypt_parallel.hpp"
#include "support/conversions.hpp"

namespace kestrom {
namespace {

using testing::with_crlf;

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

// The conversions end their lines in CR LF themselves when they write Windows text: what they
// write must be what writing LF through the sink's own translation gives, to the byte, on every
// path: batched and long lines, one thread and several, with the writer thread, and up to a
// refused line.
std::string mixed_text() {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += std::string(static_cast<std::size_t>(i * 7 % 300), static_cast<char>('a' + i % 26));
    if (i % 11 == 0) text += '\r';  // a CR of the text's own, before the line end
    text += '\n';
    if (i == 1000) text += std::string(300000, 'L') + "\n";  // over every block and piece
  }
  return text + "no line end";
}

TEST(WindowsTextWritten, EncryptingEndsLinesAsTheSinkWould) {
  const std::string text = mixed_text();
  const std::string lf = testing::cipher_of(text);
  for (const unsigned threads : {1u, 4u}) {
    MemorySource source(text);
    StringSink raw;
    TextModeSink windows(raw);
    BackgroundSink writer(windows);
    ByteSink& sink = threads == 1 ? static_cast<ByteSink&>(windows) : writer;
    EXPECT_EQ(encrypt(source, sink, nullptr, threads).fault, Fault::none);
    writer.finish();
    EXPECT_EQ(raw.bytes(), with_crlf(lf)) << threads << " threads";
  }
}

TEST(WindowsTextWritten, DecryptingEndsLinesAsTheSinkWould) {
  const std::string text = mixed_text();
  const std::string whole = testing::cipher_of(text);
  std::string damaged = whole;
  damaged[damaged.find('\n', damaged.size() / 2) + 3] = 'x';  // a line past the long one
  ASSERT_EQ(testing::decrypted(damaged).outcome.fault, Fault::not_cipher);
  for (const std::string& cipher : {whole, damaged}) {
    const testing::Converted lf = testing::decrypted(cipher);
    for (const unsigned threads : {1u, 2u, 5u}) {
      for (const std::size_t block : {std::size_t{4096}, std::size_t{1} << 18}) {
        for (const bool writer_thread : {false, true}) {
          MemorySource source(cipher, 100000, threads % 2 == 1);
          StringSink raw;
          TextModeSink windows(raw);
          BackgroundSink writer(windows);
          ByteSink& sink = writer_thread ? static_cast<ByteSink&>(writer) : windows;
          const Outcome outcome = decrypt_parallel(source, sink, threads, block);
          if (outcome.fault == Fault::none) writer.finish();
          EXPECT_EQ(outcome.fault, lf.outcome.fault);
          EXPECT_EQ(outcome.converted_lines, lf.outcome.converted_lines);
          if (writer_thread && outcome.fault != Fault::none) continue;  // its text is dropped
          EXPECT_EQ(raw.bytes(), with_crlf(lf.bytes))
              << threads << " threads, blocks of " << block << (writer_thread ? ", writer" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrom
