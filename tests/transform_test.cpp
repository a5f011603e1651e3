// The fast transform gives exactly what the straightforward NTT gives, with every set of kernels.
#include "kestrom/transform.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kestrom/ntt.hpp"
#include "kestrom/threads.hpp"
#include "support/kernel_sets.hpp"

namespace kestrom {
namespace {

// Random residues go through Transform and through the plain NTT, and the results must match
// element for element; one test checks a forward and inverse round trip instead. The parameter is
// a kernel set, handed to the Transform that each parameterised test builds once and reuses for
// its lengths. bit_reverse is held to its own single-threaded result. The generators keep their
// default seed, so a failure repeats.
class FastTransform : public ::testing::TestWithParam<testing::KernelSet> {};

std::vector<std::uint32_t> random_values(std::size_t n, std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> value(0, MOD - 1);
  std::vector<std::uint32_t> values(n);
  for (auto& v : values) v = value(random);
  return values;
}

// NTT works in place on signed 64-bit values, so the input is widened into a copy and narrowed on
// return. Type 1 is forward, -1 inverse.
std::vector<std::uint32_t> reference(const std::vector<std::uint32_t>& values, int type) {
  std::vector<std::int64_t> A(values.begin(), values.end());
  NTT(A, static_cast<std::int64_t>(A.size()), type);
  return {A.begin(), A.end()};
}

// Both ways, against the straightforward NTT.
void expect_as_ntt(Transform& transform, const std::vector<std::uint32_t>& values, int L) {
  std::vector<std::uint32_t> forward = values;
  transform.forward(forward.data(), L);
  ASSERT_EQ(forward, reference(values, 1)) << "forward, L = " << L;
  // The inverse starts from the original values, not from the forward result, so errors in the two
  // directions cannot cancel out.
  std::vector<std::uint32_t> inverse = values;
  transform.inverse(inverse.data(), L);
  ASSERT_EQ(inverse, reference(values, -1)) << "inverse, L = " << L;
}

TEST_P(FastTransform, AgreesWithNttAtEveryLengthBothWays) {
  std::mt19937 random;
  Transform transform(GetParam().set);
  // Past 15 the stages go block by block, and past 16 the twiddles are made piece by piece.
  for (int L = 0; L <= 18; ++L) {
    for (const std::uint32_t top : {std::uint32_t{MOD - 1}, std::uint32_t{0xFFFF}}) {
      std::vector<std::uint32_t> values = random_values(std::size_t{1} << L, random);
      // With top = MOD - 1 this changes nothing; with 0xFFFF it keeps the low 16 bits, so 70000
      // becomes 4464.
      for (auto& v : values) v %= top + 1;
      expect_as_ntt(transform, values, L);
      // A failed ASSERT in the helper returns only from the helper, so the loop has to stop here
      // itself.
      if (HasFatalFailure()) return;
    }
  }
}

// From 2^18 values on, the blocks and the pieces of each long stage may go to threads; an odd
// number of them cuts the work unevenly.
TEST_P(FastTransform, AgreesWithNttOnThreads) {
  if (!kHaveThreads) GTEST_SKIP() << "this build has no threads";
  std::mt19937 random;
  Transform transform(GetParam().set);
  transform.set_threads(3);
  for (int L : {18, 19}) expect_as_ntt(transform, random_values(std::size_t{1} << L, random), L);
}

TEST(BitReverse, OnThreadsIsTheSingleThread) {
  if (!kHaveThreads) GTEST_SKIP() << "this build has no threads";
  std::mt19937 random;
  for (int L : {18, 21}) {
    std::vector<std::uint32_t> values(std::size_t{1} << L);
    // Full 32-bit values will do, as reordering involves no arithmetic modulo MOD.
    for (auto& v : values) v = static_cast<std::uint32_t>(random());
    std::vector<std::uint32_t> one = values, many = values;
    bit_reverse(one.data(), L);
    bit_reverse(many.data(), L, 5);
    EXPECT_EQ(many, one) << "L = " << L;
    // Reversing twice restores the order: for L = 3, index 1 (001) goes to 4 (100) and back.
    bit_reverse(many.data(), L, 5);
    EXPECT_EQ(many, values) << "L = " << L << ", twice";
  }
}

TEST_P(FastTransform, KeepsItsTablesRightWhenLengthsComeInAnyOrder) {
  std::mt19937 random;
  Transform transform(GetParam().set);
  // Lengths grow, shrink and repeat on one Transform; 0 is a single value.
  for (int L : {5, 2, 9, 0, 12, 3, 12, 7}) {
    std::vector<std::uint32_t> values = random_values(std::size_t{1} << L, random);
    std::vector<std::uint32_t> forward = values;
    transform.forward(forward.data(), L);
    ASSERT_EQ(forward, reference(values, 1)) << "L = " << L;
  }
}

TEST_P(FastTransform, InverseRestoresTheLongestLine) {
  std::mt19937 random;
  Transform transform(GetParam().set);
  const int L = 23;
  const std::vector<std::uint32_t> values = random_values(std::size_t{1} << L, random);
  std::vector<std::uint32_t> a = values;
  transform.forward(a.data(), L);
  // The values come back only if the inverse also divides out the factor 2^23.
  transform.inverse(a.data(), L);
  EXPECT_EQ(a, values);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastTransform, ::testing::ValuesIn(testing::kernel_sets()),
                         testing::kernel_set_name);

}  // namespace
}  // namespace kestrom
