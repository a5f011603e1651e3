// The fast transform: twiddle tables per length, block-by-block stages, threads for the longest.
#include "kestrom/transform.hpp"

#include <algorithm>
#include <utility>

#include "kernels.hpp"
#include "kestrom/assert.hpp"
#include "kestrom/ntt.hpp"
#include "parallel.hpp"

namespace kestrom {

namespace {

using kernels::P;

// Stages within blocks of 2^kBlockLog values (128 KiB) run block by block, in the cache; the
// longer ones make their twiddles 2^kPieceLog at a time from two tables of at most kTableSize.
constexpr int kBlockLog = 15;
constexpr int kPieceLog = 12;
constexpr std::size_t kTableSize = std::size_t{1} << 16;
// From this length on (1 MiB of values), a transform is long enough to pay for starting threads.
constexpr int kParallelLog = 18;

constexpr std::uint32_t kRoot = static_cast<std::uint32_t>(G);
const std::uint32_t kInverseRoot = static_cast<std::uint32_t>(fpow(G, MOD - 2));

std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::uint64_t{a} * b % P);
}

std::uint32_t reduced(std::uint32_t x) {
  return x >= P ? x - P : x;
}

}  // namespace

// Index i = hi * 2^(L-4) + mid * 16 + lo goes to rev(lo) * 2^(L-4) + rev(mid) * 16 + rev(hi): the
// 16 x 16 values with one mid and those with rev(mid) are exchanged as two tiles, whose rows
// are 16 values in a row (a cache line), instead of value by scattered value.
void bit_reverse(std::uint32_t* a, int L, unsigned threads) {
  if (L < 8) {
    const std::uint32_t lim = std::uint32_t{1} << L;
    for (std::uint32_t i = 1; i < lim; ++i) {
      const std::uint32_t r = kernels::bit_reversed(i, L);
      if (i < r) std::swap(a[i], a[r]);
    }
    return;
  }
  const int middle = L - 8;
  const std::size_t row = std::size_t{1} << (L - 4);
  const auto rev4 = [](std::size_t x) {
    return kernels::bit_reversed(static_cast<std::uint32_t>(x), 4);
  };
  const unsigned used = L >= kParallelLog ? threads : 1;
  in_parallel(used, std::size_t{1} << middle, [&](std::size_t first, std::size_t last) {
    std::uint32_t tile[16][16], partner[16][16];
    for (std::uint32_t mid = static_cast<std::uint32_t>(first); mid < last; ++mid) {
      const std::uint32_t rmid = middle == 0 ? 0 : kernels::bit_reversed(mid, middle);
      if (rmid < mid) continue;
      std::uint32_t* x = a + std::size_t{mid} * 16;
      std::uint32_t* y = a + std::size_t{rmid} * 16;
      for (std::size_t hi = 0; hi < 16; ++hi) {
        std::copy_n(x + hi * row, 16, tile[hi]);
        std::copy_n(y + hi * row, 16, partner[hi]);
      }
      for (std::size_t hi = 0; hi < 16; ++hi) {
        for (std::size_t lo = 0; lo < 16; ++lo) {
          x[hi * row + lo] = partner[rev4(lo)][rev4(hi)];
          y[hi * row + lo] = tile[rev4(lo)][rev4(hi)];
        }
      }
    }
  });
}

Transform::Transform(const kernels::Set* kernels)
    : kernels_(kernels ? *kernels : kernels::best()), forward_(kRoot), inverse_(kInverseRoot) {
  for (int L = 0; L <= 30; ++L) {
    const auto inv = fpow(std::int64_t{1} << L, MOD - 2);
    inverse_scale_.push_back(kernels::to_mont(static_cast<std::uint64_t>(inv)));
  }
}

// Stage l of a transform of length 2^L uses the root G^(2^(L-l)) (or its inverse), so its k-th
// twiddle is root^(k * 2^j) with j = L - l, k < 2^(l-1): one table per j serves every length.
void Transform::Tables::grow(int L) {
  if (L <= max_log) return;
  by_stride.assign(static_cast<std::size_t>(L) + 1, {});
  pointers.assign(static_cast<std::size_t>(L) + 1, nullptr);
  std::uint32_t step = root;  // root^(2^j)
  for (int j = 0; j <= L; ++j, step = mul_mod(step, step)) {
    auto& table = by_stride[j];
    const std::size_t used = j < L ? std::size_t{1} << (L - 1 - j) : 1;
    table.resize(std::min(used, kTableSize));
    const std::uint32_t mont_step = kernels::to_mont(step);
    table[0] = kernels::to_mont(1);
    for (std::size_t k = 1; k < table.size(); ++k) {
      table[k] = reduced(kernels::mont_mul(table[k - 1], mont_step));
    }
    pointers[j] = table.data();
  }
  max_log = L;
}

// The first kBlockLog stages, block by block; then each longer stage a piece of twiddles at a
// time, root^(k0 + t) = root^k0 * root^t, across all its blocks. The blocks, and the pieces of
// a stage, are independent: the longest transforms spread them over threads.
void Transform::run_stages(const Tables& tables, std::uint32_t* a, int L) {
  if (L <= kBlockLog) return kernels_.stages(a, L, tables.pointers.data());
  const std::size_t lim = std::size_t{1} << L;
  const unsigned threads = L >= kParallelLog ? threads_ : 1;
  const std::uint32_t* const* block_tables = tables.pointers.data() + (L - kBlockLog);
  in_parallel(threads, lim >> kBlockLog, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
      kernels_.stages(a + (b << kBlockLog), kBlockLog, block_tables);
    }
  });
  for (int l = kBlockLog + 1; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* fine = tables.pointers[L - l];
    const std::uint32_t* coarse = tables.pointers[L - l + kPieceLog];
    in_parallel(threads, mid >> kPieceLog, [&](std::size_t first, std::size_t last) {
      constexpr std::size_t piece = std::size_t{1} << kPieceLog;
      std::uint32_t twiddles[piece];
      for (std::size_t p = first; p < last; ++p) {
        std::copy_n(fine, piece, twiddles);
        kernels_.scale(twiddles, piece, coarse[p]);
        for (std::size_t at = p * piece; at < lim; at += 2 * mid) {
          kernels_.butterflies(a + at, a + at + mid, twiddles, piece);
        }
      }
    });
  }
}

void Transform::forward(std::uint32_t* a, int L) {
  bit_reverse(a, L);
  forward_reversed(a, L);
}

void Transform::inverse(std::uint32_t* a, int L) {
  bit_reverse(a, L);
  inverse_reversed(a, L);
}

void Transform::forward_reversed(std::uint32_t* a, int L) {
  KESTROM_ASSERT(L >= 0 && L <= 28);
  forward_.grow(L);
  run_stages(forward_, a, L);
  kernels_.reduce(a, std::size_t{1} << L);
}

void Transform::forward_reversed8(std::uint32_t* v, int L) {
  KESTROM_ASSERT(L >= 0 && L <= 28);
  forward_.grow(L);
  kernels_.stages8(v, L, forward_.pointers.data());
}

void Transform::inverse_reversed8(std::uint32_t* v, int L) {
  KESTROM_ASSERT(L >= 0 && L <= 28);
  inverse_.grow(L);
  kernels_.stages8(v, L, inverse_.pointers.data());
  kernels_.scale(v, std::size_t{8} << L, inverse_scale_[L]);
}

void Transform::inverse_reversed(std::uint32_t* a, int L) {
  KESTROM_ASSERT(L >= 0 && L <= 28);
  inverse_.grow(L);
  run_stages(inverse_, a, L);
  kernels_.scale(a, std::size_t{1} << L, inverse_scale_[L]);
}

}  // namespace kestrom
