// The reference transform, written plainly over 64-bit values: what the fast one must match.
#include "kestrom/ntt.hpp"

#include <bit>
#include <utility>

#include "kestrom/assert.hpp"

namespace kestrom {

// Square-and-multiply over the bits of b: for b = 5 (101 in binary) r takes in a, then a^4; b = 0
// gives 1.
std::int64_t fpow(std::int64_t a, std::int64_t b) {
  KESTROM_ASSERT(a >= 0 && a < (std::int64_t{1} << 31) && b >= 0);  // a * a fits
  std::int64_t r = 1;
  for (; b != 0; b >>= 1) {
    if (b & 1) r = r * a % MOD;
    a = a * a % MOD;
  }
  return r;
}

// The smallest L with 2^L >= n: 5 gives bit_width(4) = 3, and 8 gives bit_width(7) = 3 too.
int transform_log(std::int64_t n) {
  return n <= 1 ? 0 : std::bit_width(static_cast<std::uint64_t>(n - 1));
}

namespace {

// j counts in bit-reversed order by carrying from the top bit down: for lim = 8 it runs 4, 2, 6,
// 1.
void bit_reverse_permute(std::span<std::int64_t> A, std::int64_t lim) {
  for (std::int64_t i = 1, j = 0; i < lim; ++i) {
    std::int64_t bit = lim >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    // Swaps each pair once; without the test the second visit would undo the first.
    if (i < j) std::swap(A[i], A[j]);
  }
}

}  // namespace

void NTT(std::span<std::int64_t> A, std::int64_t n, std::int64_t type) {
  const int L = transform_log(n);
  const std::int64_t lim = std::int64_t{1} << L;
  KESTROM_ASSERT(static_cast<std::int64_t>(A.size()) >= lim);
  bit_reverse_permute(A, lim);
  for (int l = 1; l <= L; ++l) {
    const std::int64_t mid = std::int64_t{1} << (l - 1);
    std::int64_t wn = fpow(G, std::int64_t{1} << (L - l));
    if (type == -1) wn = fpow(wn, MOD - 2);
    for (std::int64_t j = 0; j < lim; j += 2 * mid) {
      std::int64_t w = 1;
      for (std::int64_t k = j; k < j + mid; ++k) {
        const std::int64_t x = A[k];
        const std::int64_t y = A[k + mid] * w % MOD;
        A[k] = (x + y) % MOD;
        // x - y can be negative and % keeps the sign, so MOD is added first.
        A[k + mid] = (x - y + MOD) % MOD;
        w = w * wn % MOD;
      }
    }
  }
  if (type == -1) {
    const std::int64_t inv = fpow(lim, MOD - 2);
    for (std::int64_t i = 0; i < lim; ++i) A[i] = A[i] * inv % MOD;
  }
}

}  // namespace kestrom
