// The cipher line format on every set of kernels: known lines, refused lines, batches, lines in
// parts.
#include "kestrom/cipher.hpp"

#include "kernels.hpp"
#include "kestrom/ntt.hpp"
#include "support/kernel_sets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace kestrom {
namespace {

class Codec : public ::testing::TestWithParam<testing::KernelSet> {
 protected:
  std::string encoded(std::string_view text) {
    std::string cipher;
    codec.encodeline(text, cipher);
    return cipher;
  }
  LineCodec codec{GetParam().set};
};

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

TEST_P(Codec, DecodelineTakesLowerCaseDigits) {
  std::string text;
  ASSERT_TRUE(codec.decodeline("000129c60001268e000062fe3b7ed237", text));
  EXPECT_EQ(text, "abcde\n");
  // A line whose cipher holds every letter digit, taken in lower case.
  for (int i = 0;; ++i) {
    const std::string line = "line " + std::to_string(i) + " of some ordinary text";
    std::string lower = encoded(line);
    lower.pop_back();
    if (lower.find_first_not_of("0123456789") == std::string::npos) continue;
    bool every_letter = true;
    for (const char digit : std::string_view("ABCDEF"))
      every_letter &= lower.find(digit) != std::string::npos;
    if (!every_letter) continue;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    text.clear();
    ASSERT_TRUE(codec.decodeline(lower, text)) << lower;
    EXPECT_EQ(text, line + "\n");
    break;
  }
}

// The kernels' own checks, each on its own, at every position of a line long enough for the
// vector loops: a later check must not be what refuses.
TEST_P(Codec, KernelsParseOnlyDigitsAndGroupsBelowMod) {
  const kernels::Set& k = *GetParam().set;
  constexpr int L = 5;  // 32 groups
  const std::string good = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += i % 2 ? "3B800000" : "0000abcd";  // MOD - 1, lower case
    return s;
  }();
  std::vector<std::uint32_t> values(32);
  ASSERT_TRUE(k.parse_hex_reversed(good.data(), L, values.data()));
  EXPECT_EQ(values[0], 0xABCDu);
  EXPECT_EQ(values[16], 998244352u);  // group 1, bit-reversed
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const char bad : {'G', 'g', ':', '@', '`', ' ', '\xB3'}) {
      std::string line = good;
      line[at] = bad;
      EXPECT_FALSE(k.parse_hex_reversed(line.data(), L, values.data())) << at << " " << bad;
    }
  }
  for (std::size_t group = 0; group < 32; ++group) {
    for (const char* over : {"3B800001", "3B800002", "FFFFFFFF"}) {
      std::string line = good;
      line.replace(8 * group, 8, over);
      EXPECT_FALSE(k.parse_hex_reversed(line.data(), L, values.data())) << group << " " << over;
    }
  }
}

TEST_P(Codec, KernelsUnpackOnly16BitValues) {
  const kernels::Set& k = *GetParam().set;
  std::vector<std::uint32_t> values(64, 0x6162);
  std::string out(128, '\0');
  ASSERT_TRUE(k.unpack(values.data(), values.size(), out.data()));
  EXPECT_EQ(out, std::string(64 * 2, ' ').replace(0, 128, [] {
    std::string ab;
    for (int i = 0; i < 64; ++i) ab += "ab";
    return ab;
  }()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (const std::uint32_t over : {0x10000u, 0x3B800000u}) {
      std::vector<std::uint32_t> v = values;
      v[i] = over;
      EXPECT_FALSE(k.unpack(v.data(), v.size(), out.data())) << i << " " << over;
    }
  }
}

TEST_P(Codec, EncodelineKnownCipherLines) {
  for (const Vector& v : kVectors) EXPECT_EQ(encoded(v.text), v.cipher + "\n") << v.text;
}

TEST_P(Codec, EncodelineGroupCountIsTheTransformLengthOfThePairs) {
  for (std::size_t len : {1, 2, 3, 4, 5, 8, 9, 1000, 1025}) {
    const std::size_t pairs = (len + 1) / 2;
    std::size_t lim = 1;
    while (lim < pairs) lim *= 2;
    EXPECT_EQ(encoded(std::string(len, 'x')).size(), 8 * lim + 1) << len;
  }
}

TEST_P(Codec, DecodelineKnownCipherLines) {
  for (const Vector& v : kVectors) {
    std::string text;
    ASSERT_TRUE(codec.decodeline(v.cipher, text)) << v.cipher;
    EXPECT_EQ(text, v.text + "\n");
  }
}

TEST_P(Codec, DecodelineIgnoresTheCharactersAfterTheLastWholeGroup) {
  struct Case {
    std::string cipher, text;
  };
  for (const Case& c : {Case{"", ""}, Case{"1", ""}, Case{"1234567", ""}, Case{"00004142xyz", "AB"},
                        Case{"0000C4623B7FFE63\r", "abc"}, Case{"0000c4623b7ffe63", "abc"}}) {
    std::string text;
    ASSERT_TRUE(codec.decodeline(c.cipher, text)) << c.cipher;
    EXPECT_EQ(text, c.text + "\n") << c.cipher;
  }
}

TEST_P(Codec, DecodelineRefusesLinesNoEncryptorWrites) {
  const char* const corrupt[] = {
      "0000410G",                             // not a hexadecimal digit
      "0000 100",                             // a space inside a group
      "3B800001",                             // a group of MOD
      "FFFFFFFF",                             // a group over MOD
      "000041000000410000004100",             // 3 groups: no transform length
      "0000410000004100000041000000410",      // 31 characters: 3 groups and 7 ignored
      "00010000",                             // a value over 16 bits
      "00000041",                             // a byte after the line's end
      "0000C30A3B7FFF0B",                     // "a\nb": an LF, which ends a text line
      "0000C4623B7FFE64",                     // one digit changed
      "000129C60001268E000062FE3B7ED238",     // one digit changed
      "000129C60001268E000062FE3B7ED23G",     // not a digit in a line of 4 groups
      "000129C60001268E3B800001000062FE",     // a group of MOD in a line of 4 groups
      "000129C60001268E000062FE3B7ED2:7",     // ':' just after '9'
      "000129C60001268E000062FE3B7ED2@7",     // '@' just before 'A'
      "000129C60001268E000062FE3B7ED2`7",     // '`' just before 'a'
      "000129C60001268E000062FE3B7ED2g7",     // 'g' just after 'f'
      "000129C60001268E000062FE3B7ED2\2637",  // a byte over 127 (octal 263)
  };
  for (const char* cipher : corrupt) {
    std::string text = "kept";
    EXPECT_FALSE(codec.decodeline(cipher, text)) << cipher;
    EXPECT_EQ(text, "kept") << cipher;
  }
  // An LF, or a 0 byte with more text after it, anywhere in a line of several 16-byte chunks,
  // the chunk where its 0 bytes start included.
  for (const std::size_t at : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 35u, 38u}) {
    for (const char byte : {'\n', '\0'}) {
      std::string line(40, 'w');
      line[at] = byte;
      std::string text = "kept";
      EXPECT_FALSE(codec.decodeline(encoded(line).substr(0, 8 * 32), text))
          << int{byte} << " at " << at;
      EXPECT_EQ(text, "kept");
    }
  }
  // Cut short of a whole line, with the rest of it still in memory just past the end: read to
  // the next transform length, it would decode.
  const std::string whole = "000129C60001268E000062FE3B7ED237";
  for (const std::size_t size : {24, 31}) {
    std::string text = "kept";
    EXPECT_FALSE(codec.decodeline(std::string_view(whole).substr(0, size), text)) << size;
    EXPECT_EQ(text, "kept") << size;
  }
}

// A changed digit spreads over every value of the line, so the check refuses nearly every damaged
// line. It cannot refuse all: a change of the first group by a multiple of 256 * lim only shifts
// every value by the same multiple of 256.
TEST_P(Codec, DecodelineRefusesNearlyEverySingleDigitChange) {
  std::mt19937 random;
  std::uniform_int_distribution<int> byte(1, 255);
  const int rounds = 2000;
  int refused = 0;
  for (int round = 0; round < rounds; ++round) {
    std::string text(1 + round % 80, ' ');
    for (char& ch : text) ch = static_cast<char>(byte(random));
    std::string cipher;
    codec.encodeline(text, cipher);
    cipher.pop_back();
    const std::size_t at = random() % cipher.size();
    const char digits[] = "0123456789ABCDEF";
    char changed = digits[random() % 16];
    if (changed == cipher[at]) changed = changed == '0' ? '1' : '0';
    cipher[at] = changed;
    std::string back;
    if (!codec.decodeline(cipher, back)) {
      ++refused;
    } else {
      EXPECT_NE(back, text + "\n") << "a changed line decoded to the original";
    }
  }
  EXPECT_GE(refused, rounds * 95 / 100) << refused << " of " << rounds << " refused";
  std::cout << refused << " of " << rounds << " damaged lines refused\n";
}

// Every byte a text line can hold: all but 0 and LF.
TEST_P(Codec, EveryByteValueComesBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    if (b != '\n') all.push_back(static_cast<char>(b));
  }
  for (const std::string& text : {all, std::string("\xFF\xFF"), std::string("\xC4\xE3\xBA\xC3")}) {
    std::string cipher, back;
    codec.encodeline(text, cipher);
    cipher.pop_back();
    ASSERT_TRUE(codec.decodeline(cipher, back));
    EXPECT_EQ(back, text + "\n");
  }
}

TEST_P(Codec, ALongLineLeavesNothingBehindForTheNextOne) {
  std::string cipher;
  codec.encodeline(std::string(5000, 'z'), cipher);
  codec.encodeline("abc", cipher);
  const auto lf = cipher.find('\n');
  std::string text;
  ASSERT_TRUE(codec.decodeline(std::string_view(cipher).substr(0, lf), text));
  ASSERT_TRUE(codec.decodeline(std::string_view(cipher).substr(lf + 1, 16), text));
  EXPECT_EQ(text, std::string(5000, 'z') + "\nabc\n");
}

// Short lines are converted eight of a length at a time; they must come out as one at a time.
TEST_P(Codec, BatchedLinesAreTheSingleLines) {
  std::mt19937 random;
  std::uniform_int_distribution<int> byte(1, 255);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % (i % 10 == 0 ? 700 : 140), ' ');
    for (char& ch : text) ch = static_cast<char>(byte(random));
    texts.push_back(text);
  }
  std::vector<std::string> batched(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    batched[i].assign(LineCodec::cipher_size(texts[i].size()), '?');
    codec.encodeline_batched(texts[i], batched[i].data());
    if (i % 1000 == 999) codec.flush();
  }
  codec.flush();
  LineCodec single(GetParam().set);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string expected;
    single.encodeline(texts[i], expected);
    ASSERT_EQ(batched[i], expected) << "line " << i << " of " << texts[i].size() << " bytes";
  }
}

// From 2^12 values on, a line is packed in order and then bit-reversed in tiles: the cipher is
// what the plain transform gives, for odd and even lengths on both sides of that step.
TEST_P(Codec, EncodelineIsThePlainTransformOnBothSidesOfTheTiledPacking) {
  std::mt19937 random;
  for (const std::size_t size : {65537u, 8193u, 8191u, 16383u, 65536u, 8192u}) {
    std::string text(size, ' ');
    for (char& ch : text) ch = static_cast<char>(1 + random() % 255);
    std::vector<std::int64_t> A((std::size_t{1} << transform_log((size + 1) / 2)), 0);
    for (std::size_t i = 0; i < size; ++i) {
      A[i / 2] |= std::int64_t{static_cast<unsigned char>(text[i])} << (i % 2 == 0 ? 8 : 0);
    }
    NTT(A, static_cast<std::int64_t>((size + 1) / 2), 1);
    std::string expected;
    char group[9];
    for (const std::int64_t v : A) {
      std::snprintf(group, sizeof group, "%08X", static_cast<unsigned>(v));
      expected += group;
    }
    EXPECT_EQ(encoded(text), expected + "\n") << size << " bytes";
  }
}

// A cipher line given in parts, cut anywhere, decodes as the whole line does, or is refused as
// the whole line is.
TEST_P(Codec, ACipherLineInPartsIsTheWholeLine) {
  std::mt19937 random;
  std::vector<std::string> ciphers;
  for (const std::size_t size : {0u, 1u, 5u, 200u, 9000u}) {
    std::string text(size, ' ');
    for (char& ch : text) ch = static_cast<char>(1 + random() % 255);
    std::string cipher = encoded(text);
    cipher.pop_back();
    ciphers.push_back(cipher);
    ciphers.push_back(cipher + "\r");
  }
  for (const char* corrupt : {"0000410G", "3B800001", "000041000000410000004100", "00010000",
                              "00000041", "0000C30A3B7FFF0B", "0000C4623B7FFE64", "1234567"}) {
    ciphers.emplace_back(corrupt);
  }
  std::string bad_long = ciphers[8];
  bad_long[4000] = 'x';
  ciphers.push_back(bad_long);
  ciphers.push_back(ciphers[8].substr(0, ciphers[8].size() - 8));
  for (const std::string& cipher : ciphers) {
    std::string whole;
    const bool decodes = codec.decodeline(cipher, whole);
    for (const std::size_t part : {1u, 3u, 8u, 13u, 4096u}) {
      for (std::size_t at = 0; at < cipher.size(); at += part) {
        codec.add_cipher(std::string_view(cipher).substr(at, part));
      }
      std::string_view text;
      ASSERT_EQ(codec.finish_cipher_line(text), decodes)
          << cipher.substr(0, 40) << ", parts of " << part;
      if (decodes) {
        EXPECT_EQ(std::string(text) + "\n", whole) << cipher.substr(0, 40);
      }
    }
  }
}

// Eight lines side by side are parsed and unpacked as each line alone is, and a bad line says so
// without spoiling the others, at every length that lines are batched at.
TEST_P(Codec, KernelsOfEightLinesAreThoseOfOne) {
  const kernels::Set& k = *GetParam().set;
  std::mt19937 random;
  for (int L = 0; L <= 7; ++L) {
    const std::size_t n = std::size_t{1} << L;
    for (const int count : {8, 3}) {
      std::vector<std::string> lines(8);
      for (std::string& line : lines) {
        for (std::size_t i = 0; i < n; ++i) {
          char group[9];
          std::snprintf(group, sizeof group, "%08x", static_cast<unsigned>(random() % MOD));
          line += group;
        }
      }
      lines[1][random() % lines[1].size()] = 'g';
      lines[2].replace(8 * (random() % n), 8, "3B800001");
      std::array<const char*, 8> hex{};
      for (int j = 0; j < 8; ++j) hex[j] = lines[j].data();
      std::vector<std::uint32_t> v(8 * n, 1), one(n);
      const unsigned good = k.parse_hex8(hex.data(), L, count, v.data());
      EXPECT_EQ(good, (1u << count) - 1 - 6) << "L " << L << ", " << count << " lines";
      for (int j = 0; j < 8; ++j) {
        if (j == 1 || j == 2) {
          for (std::size_t p = 0; p < n; ++p) EXPECT_LT(v[8 * p + j], kernels::P);
          continue;
        }
        const bool parsed = j < count && k.parse_hex_reversed(hex[j], L, one.data());
        for (std::size_t p = 0; p < n; ++p) {
          ASSERT_EQ(v[8 * p + j], parsed ? one[p] : 0) << "L " << L << ", line " << j;
        }
      }
      for (std::uint32_t& value : v) value = random() % 0x10000;
      v[8 * (random() % n) + 4] = 0x10000;
      std::vector<std::string> outs(8, std::string(2 * n, '?'));
      std::array<char*, 8> out_pointers{};
      for (int j = 0; j < 8; ++j) out_pointers[j] = outs[j].data();
      const unsigned fits = k.unpack8(v.data(), L, out_pointers.data(), count);
      EXPECT_EQ(fits, ((1u << count) - 1) & ~(1u << 4)) << "L " << L << ", " << count << " lines";
      for (int j = 0; j < count; ++j) {
        if (j == 4) continue;
        for (std::size_t p = 0; p < n; ++p) one[p] = v[8 * p + j];
        std::string expected(2 * n, '?');
        ASSERT_TRUE(k.unpack(one.data(), n, expected.data()));
        EXPECT_EQ(outs[j], expected) << "L " << L << ", line " << j;
      }
    }
  }
}

// A block of lines, decoded in batches of a length, gives what decodeline gives line by line:
// the same text, and the same first refused line, wherever in its batch that line is.
TEST_P(Codec, DecodeLinesIsDecodelineLineByLine) {
  std::mt19937 random;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    const std::size_t size = random() % (i % 50 == 0 ? 3000 : i % 7 == 0 ? 3 : 300);
    std::string text(size, ' ');
    for (char& ch : text) ch = static_cast<char>(1 + random() % 255);
    if (text.find('\n') != std::string::npos) text.clear();
    std::string cipher = encoded(text);
    cipher.pop_back();
    if (i % 11 == 0) cipher += "ABCDEFG";  // as many characters as may follow the groups
    lines.push_back(cipher);
  }
  std::vector<std::string> damaged = {
      "", "0000410G", "3B800001", "000041000000410000004100", "00010000", "0000C4623B7FFE64"};
  for (const std::size_t bad : {0u, 5u, 299u, 599u}) {
    for (const std::string& damage : damaged) {
      for (const bool crlf : {false, true}) {
        std::vector<std::string> these = lines;
        if (!damage.empty()) these[bad] = damage;
        std::string block;
        for (const std::string& line : these) block += line + (crlf ? "\r\n" : "\n");
        if (bad == 599) block.resize(block.size() - (crlf ? 2 : 1));  // no final line end
        std::string expected;
        std::uint64_t taken = 0;
        LineCodec single(GetParam().set);
        while (taken < these.size() && single.decodeline(these[taken], expected)) ++taken;
        Buffer text;
        text.assign("before\n");
        const LineCodec::Taken got = codec.decode_lines(block, text, crlf);
        SCOPED_TRACE("line " + std::to_string(bad) + " \"" + damage + "\"" +
                     (crlf ? ", CR LF" : ""));
        EXPECT_EQ(got.lines, taken);
        EXPECT_EQ(got.refused, taken < these.size());
        EXPECT_TRUE(text.view() == "before\n" + expected);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Codec, ::testing::ValuesIn(testing::kernel_sets()),
                         testing::kernel_set_name);

}  // namespace
}  // namespace kestrom
