// The reference transform and its modular power, on known values and every length.
#include "kestrom/ntt.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kestrom/cipher.hpp"

namespace kestrom {
namespace {

TEST(Fpow, KnownPowers) {
  struct Case {
    std::int64_t a, b, power;
  };
  // Any base to the power 0 is 1, even 0. MOD - 1 stands for -1, so its cube is itself. The power
  // MOD - 1 gives 1 by Fermat's little theorem, and half that exponent must give -1 for G.
  for (const Case& c : {Case{3, 1, 3}, Case{0, 0, 1}, Case{12345, 0, 1}, Case{MOD - 1, 0, 1},
                        Case{2, 10, 1024}, Case{MOD - 1, 3, MOD - 1}, Case{3, MOD - 1, 1},
                        Case{G, (MOD - 1) / 2, MOD - 1}, Case{0, 5, 0}}) {
    EXPECT_EQ(fpow(c.a, c.b), c.power) << c.a << "^" << c.b;
  }
}

TEST(Fpow, InvertsEveryTransformLength) {
  for (int L = 0; L <= 23; ++L) {
    const std::int64_t lim = std::int64_t{1} << L;
    // By Fermat, the power MOD - 2 is the inverse modulo a prime, which is what undoing a
    // transform of this length divides by.
    EXPECT_EQ(fpow(lim, MOD - 2) * lim % MOD, 1) << "lim = " << lim;
  }
}

TEST(Ntt, TransformLengthIsTheNextPowerOfTwo) {
  struct Case {
    std::int64_t n;
    int L;
  };
  // The result is the smallest L with 2^L >= n: 5 needs 8 = 2^3, while 0 and 1 both give 0.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3},
                        Case{1 << 23, 23}, Case{(1 << 23) + 1, 24}}) {
    EXPECT_EQ(transform_log(c.n), c.L) << "n = " << c.n;
  }
}

TEST(Ntt, LengthOneIsLeftAloneForwardAndReducedInverse) {
  // Deliberately not reduced: forward, a length of 1 has no butterfly to touch it, while the
  // inverse brings it down to 5. The second call passes 0, which must act as length 1.
  std::vector<std::int64_t> A{MOD + 5};
  NTT(A, 1, 1);
  EXPECT_EQ(A[0], MOD + 5);
  NTT(A, 0, -1);
  EXPECT_EQ(A[0], 5);
}

TEST(Ntt, LengthTwoIsOneUnitButterfly) {
  std::vector<std::int64_t> A{7, 10};
  NTT(A, 2, 1);
  // 7 + 10 = 17 and 7 - 10 = -3, kept as MOD - 3. Backward, the sum 14 and difference 20 are
  // halved to 7 and 10.
  EXPECT_EQ(A, (std::vector<std::int64_t>{17, MOD - 3}));
  NTT(A, 2, -1);
  EXPECT_EQ(A, (std::vector<std::int64_t>{7, 10}));
}

TEST(Ntt, ThreeValuesUseTheStageRootThree) {
  std::vector<std::int64_t> A{0x6162, 0x6364, 0x6500, 0};
  NTT(A, 3, 1);
  // The length 3 rounds up to 4. The odd entries are 0x6162 - 0x6500 = -926 plus or minus 3 *
  // 0x6364 = 76332: 75406 is 0x1268E, and -77258 wraps to 0x3B7ED237. A round trip could pass with
  // another root; these values cannot.
  EXPECT_EQ(A, (std::vector<std::int64_t>{0x129C6, 0x1268E, 0x62FE, 0x3B7ED237}));
}

TEST(Ntt, InverseRestoresEveryLength) {
  // Default seeded, so every run tests the same values and a failure can be repeated.
  std::mt19937 random;
  std::uniform_int_distribution<std::int64_t> value(0, MOD - 1);
  for (int L : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23}) {
    const std::int64_t lim = std::int64_t{1} << L;
    std::vector<std::int64_t> original(lim);
    for (auto& v : original) v = value(random);
    std::vector<std::int64_t> A = original;
    NTT(A, lim, 1);
    // At length 1 the forward transform changes nothing, so the inequality would fail there.
    if (L > 0) {
      EXPECT_NE(A, original) << "L = " << L;
    }
    NTT(A, lim, -1);
    EXPECT_EQ(A, original) << "L = " << L;
  }
}

// Where contracts are checked (Debug, the sanitizer build), a broken one stops the program and
// says which it was.
TEST(Contracts, ABrokenOneStopsAndNamesItself) {
#ifndef KESTROM_CHECK_CONTRACTS
  GTEST_SKIP() << "contracts are compiled out in this build";
#else
  // This style starts the test program anew for the dying statement instead of going on in a bare
  // fork, which matters if threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fpow(-1, 2), "contract broken: a >= 0");
  std::vector<std::int64_t> short_of_length(3);
  EXPECT_DEATH(NTT(short_of_length, 5, 1), "contract broken");
  LineCodec codec;
  std::vector<char> out(8);
  EXPECT_DEATH(codec.decodeline(std::string(kMaxCipherLine + 1, '0'), out.data()),
               "contract broken");
#endif
}

}  // namespace
}  // namespace kestrom
