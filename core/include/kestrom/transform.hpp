// The transform of NTT on 32-bit values, fast: twiddle tables computed once per length, Montgomery
// multiplication with lazy reduction, and the processor's vector instructions where it has them.
// Long transforms go block by block, so that they stay in the cache, with their tables bounded.
// It gives exactly NTT's results.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrom {

namespace kernels {
struct Set;
}

class Transform {
 public:
  // @param kernels the inner loops to use; the fastest this processor has by default
  explicit Transform(const kernels::Set* kernels = nullptr);

  // Transform a[0, 2^L) in place, as NTT(a, 2^L, 1) and NTT(a, 2^L, -1).
  // @pre L <= 28; every value below MOD  @post every value below MOD
  void forward(std::uint32_t* a, int L);
  void inverse(std::uint32_t* a, int L);

  // The same for input already in bit-reversed order (value i at position bit-reversed i),
  // which callers can often write at no cost.
  void forward_reversed(std::uint32_t* a, int L);
  void inverse_reversed(std::uint32_t* a, int L);

  // The threads that the longest transforms may use; 1 by default.
  void set_threads(unsigned threads) { threads_ = threads; }

  // Eight forward transforms side by side, input bit-reversed: v[8 * p + j] is position p of
  // transform j.
  void forward_reversed8(std::uint32_t* v, int L);
  void inverse_reversed8(std::uint32_t* v, int L);

 private:
  struct Tables {
    explicit Tables(std::uint32_t stage_root) : root(stage_root) {}
    void grow(int L);

    std::uint32_t root;
    // [j][k] = mont(root^(k * 2^j)), for k below 2^(L - 1 - j) and kTableSize
    std::vector<std::vector<std::uint32_t>> by_stride;
    std::vector<const std::uint32_t*> pointers;
    int max_log = -1;
  };
  void run_stages(const Tables& tables, std::uint32_t* a, int L);

  const kernels::Set& kernels_;
  Tables forward_;
  Tables inverse_;
  std::vector<std::uint32_t> inverse_scale_;  // [L] = mont(2^-L)
  unsigned threads_ = 1;
};

// a[i] and a[bit_reversed(i, L)] exchanged for every i < 2^L, a cache line at a time; the
// longest on up to `threads` threads.
void bit_reverse(std::uint32_t* a, int L, unsigned threads = 1);

}  // namespace kestrom
