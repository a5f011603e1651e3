// Every text file within the limits comes back from its cipher file byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kestrom/background_sink.hpp"
#include "kestrom/cipher.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/decrypt_parallel.hpp"

namespace kestrom {
namespace {

using namespace std::string_literals;

// As the programs convert with `threads` threads: the plain path for one; for more, the output
// written on a thread of its own, and the cipher decoded on the rest.
std::string round_trip(std::string_view text, unsigned threads) {
  MemorySource plain(text);
  StringSink cipher;
  if (threads == 1) {
    EXPECT_EQ(encrypt(plain, cipher).fault, Fault::none);
  } else {
    BackgroundSink writer(cipher);
    EXPECT_EQ(encrypt(plain, writer).fault, Fault::none);
    writer.finish();
  }
  MemorySource cipher_source(cipher.bytes());
  StringSink back;
  EXPECT_EQ(decrypt_parallel(cipher_source, back, threads).fault, Fault::none);
  return back.bytes();
}

class RoundTrip : public ::testing::TestWithParam<unsigned> {};

std::string with_final_line_end(std::string text) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

std::string high_bytes() {
  std::string s;
  for (int b = 0x80; b <= 0xFF; ++b) s.push_back(static_cast<char>(b));
  return s;
}

std::string pair_lengths() {
  std::string s;
  for (int k = 0; k <= 12; ++k) {
    for (std::size_t bytes :
         {std::size_t{2} << k, (std::size_t{2} << k) + 1, (std::size_t{2} << k) + 2}) {
      s += std::string(bytes - 1, 'p') + "q\n";
    }
  }
  return s;
}

TEST_P(RoundTrip, FixturesComeBackExactly) {
  const std::string fixtures[] = {
      "",
      "\n",
      "\n\n\nlast\n",
      "first\n\nafter a blank line\n\n",
      "windows\r\nline ends\r\n\r\n",
      "no final line end",
      "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\n" + high_bytes() + "\n",
      "ctrl-z \x1A is a byte\n\x1A\n",
      pair_lengths(),
      "short\n" + std::string(std::size_t{1} << 24, '\xFE') + "\nshort\n",
      // Over 256 KiB of output, then a line of more than 128 KiB: the output buffer grows at
      // its full size, with batched short lines pending in it.
      [] {
        std::string s;
        for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i) + "\n";
        return s + std::string(200000, 'L') + "\nafter\n";
      }(),
  };
  for (const std::string& text : fixtures) {
    EXPECT_EQ(round_trip(text, GetParam()), with_final_line_end(text)) << text.substr(0, 40);
  }
}

TEST_P(RoundTrip, RandomLines) {
  std::mt19937 random;
  std::uniform_int_distribution<int> byte(1, 255);
  std::geometric_distribution<std::size_t> length(0.01);
  std::string text;
  for (int line = 0; line < 3000; ++line) {
    const std::size_t n = line % 500 == 0 ? 70000 : length(random);
    for (std::size_t i = 0; i < n; ++i) {
      char ch = static_cast<char>(byte(random));
      text.push_back(ch == '\n' ? 'n' : ch);
    }
    text.push_back('\n');
  }
  EXPECT_EQ(round_trip(text, GetParam()), text);
}

// One thread, two, the default most, and the most the command line takes.
INSTANTIATE_TEST_SUITE_P(Threads, RoundTrip, ::testing::Values(1u, 2u, 8u, 64u));

}  // namespace
}  // namespace kestrom
