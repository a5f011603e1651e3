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
#include "kestrom/text_mode.hpp"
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

// Windows text mode over a file read anywhere: each range's lines lose the CR of their CR LF, and
// the first Ctrl-Z ends the text, as reading in order through TextModeSource has it.
struct TextModeRun {
  Result result;
  bool cut_short = false;
  bool mid_line = false;
};

TextModeRun text_mode_decrypted(std::string_view file, unsigned threads, std::size_t block,
                                bool anywhere) {
  MemorySource raw(file, 1000, anywhere);
  TextModeSource text(raw);
  StringSink sink;
  const Outcome outcome =
      threads == 1 ? decrypt(text, sink) : decrypt_parallel(text, sink, threads, block);
  return {{outcome, sink.bytes()}, text.cut_short(), text.cut_short() && text.ended_mid_line()};
}

std::string with_crlf(std::string_view lines) {
  std::string crlf;
  for (const char c : lines) crlf += c == '\n' ? "\r\n" : std::string(1, c);
  return crlf;
}

void expect_as_in_order(const std::string& file, std::size_t block, const std::string& name) {
  const TextModeRun in_order = text_mode_decrypted(file, 1, block, false);
  for (const bool anywhere : {true, false}) {
    for (const unsigned threads : {2u, 5u}) {
      SCOPED_TRACE(name + (anywhere ? ", anywhere" : ", in order") + ", block " +
                   std::to_string(block) + ", threads " + std::to_string(threads));
      const TextModeRun run = text_mode_decrypted(file, threads, block, anywhere);
      EXPECT_EQ(run.result.outcome.fault, in_order.result.outcome.fault);
      EXPECT_EQ(run.result.outcome.refused_line, in_order.result.outcome.refused_line);
      EXPECT_EQ(run.result.outcome.converted_lines, in_order.result.outcome.converted_lines);
      // Text after a Ctrl-Z matters only to a file whose lines were all taken.
      if (in_order.result.outcome.fault == Fault::none) {
        EXPECT_TRUE(run.result.text == in_order.result.text);
        EXPECT_EQ(run.cut_short, in_order.cut_short);
        EXPECT_EQ(run.mid_line, in_order.mid_line);
      }
    }
  }
}

// A read that fails on a decoding thread (a disk error, a share gone) comes out of the
// conversion, whichever thread read the range; it is never a conversion that ended well.
TEST(DecryptParallelErrors, AReadErrorOnAThreadComesOut) {
  class FailingAt final : public ByteSource {
   public:
    FailingAt(std::string_view bytes, std::uint64_t fail_at)
        : bytes_(bytes, 100000, true), fail_at_(fail_at) {}
    std::size_t read(std::span<char>) override { throw std::logic_error("read in order"); }
    bool readable_anywhere() const override { return true; }
    std::size_t read_at(std::uint64_t offset, std::span<char> buf) override {
      if (offset + buf.size() > fail_at_) throw std::runtime_error("the disk failed");
      return bytes_.read_at(offset, buf);
    }

   private:
    MemorySource bytes_;
    std::uint64_t fail_at_;
  };
  const std::string text = many_lines(60000);
  const std::string cipher = cipher_of(text);
  for (const unsigned threads : {2u, 3u, 8u}) {
    for (const std::uint64_t fail_at :
         {std::uint64_t{0}, std::uint64_t{5000}, std::uint64_t{cipher.size() / 2}}) {
      FailingAt source(cipher, fail_at);
      StringSink sink;
      EXPECT_THROW(decrypt_parallel(source, sink, threads, 4096), std::runtime_error)
          << threads << " threads, failing at " << fail_at;
      EXPECT_LT(sink.bytes().size(), text.size() / 2 + 1);
      EXPECT_TRUE(text.starts_with(sink.bytes())) << "written out of order";
    }
  }
}

TEST(DecryptParallelTextMode, GivesWhatReadingInOrderGives) {
  const std::string text = many_lines(400);
  const std::string lines = with_crlf(cipher_of(text));
  const std::size_t middle = offset_of_line(lines, 201);
  const std::string before = lines.substr(0, middle), after = lines.substr(middle);
  std::string damaged = after;
  damaged[2] = 'G';
  std::string lone_cr = lines;
  lone_cr.insert(middle - 2, "\r");
  std::string seven_ignored = cipher_of(text);  // as many characters as a line may end with
  for (std::size_t lf = seven_ignored.find('\n'); lf != std::string::npos;
       lf = seven_ignored.find('\n', lf + 8)) {
    seven_ignored.insert(lf, "ABCDEFG");
  }
  const std::string long_line = with_crlf(cipher_of(std::string(3000, 'x') + "\n"));
  ASSERT_GT(long_line.size(), 20 * 100u);
  const std::string unended_long_line = long_line.substr(0, long_line.size() - 2);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"CR LF", lines},
      {"no final line end", lines.substr(0, lines.size() - 2)},
      {"a CR at the end", lines + "\r"},
      {"CR CR LF", lone_cr},
      {"LF and CR LF", cipher_of(text) + lines},
      {"seven characters after the groups", with_crlf(seven_ignored)},
      {"Ctrl-Z, then line ends", before + "\x1A\r\n\r\n\n"},
      {"Ctrl-Z, then text", before + "\x1A" + after},
      {"Ctrl-Z at the start", "\x1A" + lines},
      {"Ctrl-Z inside a line", before + after.substr(0, 5) + "\x1A" + after},
      {"Ctrl-Z after a CR", before + "\r\x1A\r\n"},
      {"Ctrl-Z before a bad line", before + "\x1A" + damaged},
      {"a bad line before Ctrl-Z", before + damaged + "\x1A\r\n"},
      {"Ctrl-Z starting a long line", before + "\x1A" + long_line},
      {"Ctrl-Z early in a long line", before + long_line.substr(0, 50) + "\x1A" + long_line},
      {"Ctrl-Z deep in a long line", before + long_line.substr(0, 1500) + "\x1A\r\n"},
      {"a long line, then Ctrl-Z", before + long_line + "\x1A" + after},
      {"Ctrl-Z ending a long line, then a letter", before + unended_long_line + "\x1A" + "x"},
  };
  for (const auto& c : cases) {
    for (const std::size_t block : {std::size_t{64}, std::size_t{100}, std::size_t{4096}}) {
      expect_as_in_order(c.file, block, c.name);
    }
  }
  const TextModeRun run = text_mode_decrypted(lines, 4, 100, true);
  EXPECT_EQ(run.result.outcome.fault, Fault::none);
  EXPECT_TRUE(run.result.text == text);
  const TextModeRun cut = text_mode_decrypted(before + "\x1A" + after, 4, 100, true);
  EXPECT_TRUE(cut.cut_short);
  EXPECT_FALSE(cut.mid_line);
  EXPECT_EQ(cut.result.outcome.converted_lines, 200u);
  const TextModeRun inside = text_mode_decrypted(before + "0000\x1A" + after, 4, 100, true);
  EXPECT_TRUE(inside.cut_short);
  EXPECT_TRUE(inside.mid_line);
  EXPECT_EQ(inside.result.outcome.converted_lines, 201u);  // characters after the groups
}

// A line too long for a block is read in parts: a CR that ends one part is decided by the LF
// that starts the next.
// A line too long for a block is read in parts: a CR that ends one part is decided by the LF
// that starts the next. The line ends with the seven characters a line may have after its groups,
// so that a CR kept would make it no cipher.
TEST(DecryptParallelTextMode, DropsTheCrOfALongLineWherePartsMeet) {
  const std::string after = with_crlf(cipher_of("after\n"));
  int met = 0;
  for (const std::size_t length : {1500u, 3000u}) {
    const std::string text(length, 'y');
    std::string long_line = cipher_of(text + "\n");
    long_line.insert(long_line.size() - 1, "ABCDEFG");
    const std::size_t cr = long_line.size() - 1;  // where its CR will be
    for (std::size_t block = 64; 5 * block < cr; ++block) {
      if ((cr + 1) % block != 0) continue;
      ++met;
      const std::string file = with_crlf(long_line) + after;
      expect_as_in_order(file, block, std::to_string(length) + " characters");
      EXPECT_EQ(text_mode_decrypted(file, 3, block, true).result.text, text + "\nafter\n");
    }
  }
  EXPECT_GT(met, 0) << "no block size puts the CR at the end of a part";
}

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
