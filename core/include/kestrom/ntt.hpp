// The number-theoretic transform that turns packed text values into cipher values and back.
#pragma once

#include <cstdint>
#include <span>

namespace kestrom {

inline constexpr std::int64_t MOD = 998244353;  // 119 * 2^23 + 1, prime
inline constexpr std::int64_t G = 3;  // primitive root modulo MOD, base of every stage root

// @param 0 <= a < 2^31 (a residue, or a transform length), b >= 0
// @return a^b mod MOD
std::int64_t fpow(std::int64_t a, std::int64_t b);

// @return the smallest L >= 0 with 2^L >= n: the transform of n values has length 2^L
int transform_log(std::int64_t n);

// Transforms A[0, lim) in place, lim = 2^transform_log(n); type == -1 is the inverse, any other
// value the forward transform. Stage l of L uses the root G^(2^(L-l)), not a root of unity of the
// stage's width: the cipher format depends on exactly these roots.
// @pre A.size() >= lim, A[n, lim) hold 0, every value in [0, 2^32)
// @post every value in [0, MOD); NTT(A, n, 1) then NTT(A, lim, -1) restores A
void NTT(std::span<std::int64_t> A, std::int64_t n, std::int64_t type);

}  // namespace kestrom
