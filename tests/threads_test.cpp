// Decrypting on several threads gives what one thread gives, refusals and their line numbers
// included; the writer thread passes every byte on, and its sink's errors back.
#include "kestrom/background_sink.hpp"
#include "kestrom/decrypt_parallel.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

#include "kestrom/cipher.hpp"
#include "support/conversions.hpp"
#include "support/kernel_sets.hpp"

namespace kestrom {
namespace {

using testing::cipher_of;

struct Result {
  Outcome outcome;
  std::string text;
};

// The input read in order, in pieces that end anywhere in a line, or read anywhere, as a file
// is; on every set of kernels, in the blocks of Linux and of Windows.
struct Setting {
  bool anywhere;
  testing::KernelSet kernels;
  std::size_t block;
};

void PrintTo(const Setting& setting, std::ostream* out) {
  *out << (setting.anywhere ? "anywhere, " : "in order, ") << setting.kernels.name << ", "
       << (setting.block >> 10) << " KiB blocks";
}

std::vector<Setting> settings() {
  std::vector<Setting> all;
  for (const bool anywhere : {false, true}) {
    for (const testing::KernelSet& kernels : testing::kernel_sets()) {
      for (const std::size_t block : {std::size_t{1} << 18, std::size_t{1} << 20}) {
        all.push_back({anywhere, kernels, block});
      }
    }
  }
  return all;
}

class DecryptParallel : public ::testing::TestWithParam<Setting> {
 protected:
  static Result decrypted_on(std::string_view cipher, unsigned threads) {
    MemorySource source(cipher, 100000, GetParam().anywhere);
    StringSink sink;
    const Outcome outcome =
        decrypt_parallel(source, sink, threads, GetParam().block, GetParam().kernels.set);
    return {outcome, sink.bytes()};
  }
};

std::string many_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Where line `number` starts in the text.
std::size_t offset_of_line(const std::string& text, std::uint64_t number) {
  std::size_t at = 0;
  for (std::uint64_t line = 1; line < number; ++line) {
    at = static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at)) -
         text.data() + 1;
  }
  return at;
}

// A digit of line `bad` damaged, `into` characters into it: on every thread count that line is
// refused with its number, and only text from before it is written.
void expect_refused(const std::string& text, const std::string& cipher, std::uint64_t bad,
                    std::size_t into, std::initializer_list<unsigned> thread_counts,
                    Result (*decrypted_on)(std::string_view, unsigned)) {
  std::string damaged = cipher;
  damaged[offset_of_line(cipher, bad) + into] = 'G';
  for (const unsigned threads : thread_counts) {
    SCOPED_TRACE("line " + std::to_string(bad) + ", threads " + std::to_string(threads));
    const Result r = decrypted_on(damaged, threads);
    EXPECT_EQ(r.outcome.fault, Fault::not_cipher);
    EXPECT_EQ(r.outcome.refused_line, bad);
    EXPECT_LE(r.text.size(), offset_of_line(text, bad));
    EXPECT_EQ(r.text, text.substr(0, r.text.size()));
  }
}

TEST_P(DecryptParallel, RefusesTheFirstBadLineWithItsNumberAndWritesNothingFromIt) {
  const std::string text = many_lines(60000);  // about 3.8 MB of cipher: many blocks
  const std::string cipher = cipher_of(text);
  for (const std::uint64_t bad : {1u, 2u, 4097u, 33333u, 59999u, 60000u}) {
    expect_refused(text, cipher, bad, 3, {2u, 3u, 8u}, decrypted_on);
  }
}

TEST_P(DecryptParallel, GivesWhatOneThreadGives) {
  const std::string text = many_lines(30000) + "\n\n" + std::string(300000, 'x') + "\nlast";
  const std::string cipher = cipher_of(text) + "1234567\n0000410";
  const Result one = decrypted_on(cipher, 1);
  ASSERT_EQ(one.outcome.fault, Fault::none);
  for (const unsigned threads : {2u, 5u, 8u}) {
    const Result many = decrypted_on(cipher, threads);
    EXPECT_EQ(many.outcome.fault, Fault::none) << threads;
    EXPECT_EQ(many.outcome.converted_lines, one.outcome.converted_lines) << threads;
    EXPECT_EQ(many.text, one.text) << threads;
  }
}

// A line too long for a block is decoded on its own, in parts, between the blocks before and
// after it: the numbers of refused lines stay true on both sides.
TEST_P(DecryptParallel, KeepsTheLineNumbersAcrossALineTooLongForABlock) {
  const std::string text = many_lines(3000) + std::string(300000, 'x') + "\n" + many_lines(3000);
  const std::string cipher = cipher_of(text);
  for (const std::uint64_t bad : {2999u, 3001u, 3002u, 6001u}) {
    expect_refused(text, cipher, bad, bad == 3001 ? 1'500'000 : 3, {2u, 8u}, decrypted_on);
  }
  const Result whole = decrypted_on(cipher + "0000410", 4);
  EXPECT_EQ(whole.outcome.fault, Fault::none);
  EXPECT_EQ(whole.outcome.converted_lines, 6002u);
  EXPECT_EQ(whole.text, text + "\n");
}

TEST_P(DecryptParallel, RefusesALineLongerThanAnyCipherLine) {
  const std::string cipher =
      cipher_of(many_lines(5000)) + std::string(kMaxCipherLine + 1, '0') + "\n00004100\n";
  const Result r = decrypted_on(cipher, 4);
  EXPECT_EQ(r.outcome.fault, Fault::line_too_long);
  EXPECT_EQ(r.outcome.refused_line, 5001u);
}

// Line ends just before, at and just after where blocks and ranges meet, and inputs that end
// there, with or without a final line end.
TEST_P(DecryptParallel, GivesEveryLineWhereverBlocksMeet) {
  const std::size_t kBlock = GetParam().block;
  for (const std::size_t target : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock - 1, 2 * kBlock}) {
    // Lines of 7 to 15 characters: "00004100" and ignored ones, with an LF at `target`.
    std::string cipher;
    while (target - cipher.size() > 16) cipher += "00004100\n";
    if (target - cipher.size() == 16) cipher += "00004100\n";
    cipher += std::string("00004100xyzwvut").substr(0, target - cipher.size()) + "\n";
    for (const std::string& input :
         {cipher.substr(0, target), cipher, cipher + "00004100", cipher + cipher, std::string()}) {
      MemorySource plain_source(input);
      StringSink plain_text;
      const Outcome plain = decrypt(plain_source, plain_text);
      ASSERT_EQ(plain.fault, Fault::none);
      for (const unsigned threads : {2u, 7u}) {
        const Result r = decrypted_on(input, threads);
        EXPECT_EQ(r.outcome.fault, Fault::none) << target << ", " << input.size() << " bytes";
        EXPECT_EQ(r.outcome.converted_lines, plain.converted_lines)
            << target << ", " << input.size() << " bytes";
        EXPECT_EQ(r.text, plain_text.bytes()) << target << ", " << input.size() << " bytes";
      }
    }
  }
}

// The longest cipher line there is, and the up to 7 characters after its groups that are
// ignored, is taken on threads as on one.
TEST_P(DecryptParallel, TakesTheLongestCipherLine) {
  const std::string text(kMaxTextLine, '\xB0');
  std::string cipher = cipher_of(text);
  cipher.insert(cipher.size() - 1, "ABCDEFG");
  ASSERT_EQ(cipher.size(), kMaxCipherLine + 1);
  for (const unsigned threads : {1u, 4u}) {
    const Result r = decrypted_on(cipher, threads);
    EXPECT_EQ(r.outcome.fault, Fault::none) << threads;
    EXPECT_TRUE(r.text == text + "\n") << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Reading, DecryptParallel, ::testing::ValuesIn(settings()),
                         [](const auto& instance) {
                           const Setting& s = instance.param;
                           return std::string(s.anywhere ? "anywhere" : "in_order") + "_" +
                                  s.kernels.name + "_" + std::to_string(s.block >> 10) + "KiB";
                         });

TEST(BackgroundSink, PassesEveryByteOnInOrder) {
  StringSink sink;
  std::string all;
  {
    BackgroundSink writer(sink);
    for (int i = 0; i < 5000; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 997) + 1,
                              static_cast<char>('a' + i % 26));
      writer.write(piece);
      all += piece;
    }
    writer.finish();
  }
  EXPECT_EQ(sink.bytes(), all);
}

TEST(BackgroundSink, TheSinksErrorComesBack) {
  class Failing final : public ByteSink {
   public:
    void write(std::string_view bytes) override {
      taken += bytes.size();
      if (taken > (3u << 20)) throw std::runtime_error("disk full");
    }
    std::size_t taken = 0;
  } sink;
  BackgroundSink writer(sink);
  const std::string piece(1 << 16, 'x');
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) writer.write(piece);
        writer.finish();
      },
      std::runtime_error);
  EXPECT_LT(sink.taken, std::size_t{8} << 20) << "it went on writing after the error";
}

}  // namespace
}  // namespace kestrom
