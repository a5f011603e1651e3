#include "kestrom/transform.hpp"

#include <algorithm>
#include <utility>

#include "kernels.hpp"
#include "kestrom/ntt.hpp"

namespace kestrom {

namespace {

using kernels::P;

constexpr std::uint32_t kRoot = static_cast<std::uint32_t>(G);
const std::uint32_t kInverseRoot = static_cast<std::uint32_t>(fpow(G, MOD - 2));

std::uint32_t mul_mod(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint32_t>(std::uint64_t{a} * b % P);
}

void bit_reverse_permute(std::uint32_t* a, int L) {
  const std::uint32_t lim = std::uint32_t{1} << L;
  for (std::uint32_t i = 1; i < lim; ++i) {
    const std::uint32_t r = kernels::bit_reversed(i, L);
    if (i < r) std::swap(a[i], a[r]);
  }
}

}  // namespace

Transform::Transform(const kernels::Set* kernels)
    : k_(kernels ? *kernels : kernels::best()), forward_(kRoot), inverse_(kInverseRoot) {
  for (int L = 0; L <= 30; ++L) {
    const auto inv = fpow(std::int64_t{1} << L, MOD - 2);
    inverse_scale_.push_back(kernels::to_mont(static_cast<std::uint64_t>(inv)));
  }
}

// Stage l of a transform of length 2^L uses the root G^(2^(L-l)) (or its inverse), so its k-th
// twiddle is root^(k * 2^j) with j = L - l, k < 2^(l-1): one table per j serves every length.
void Transform::Tables::grow(int L) {
  if (L <= max_log) return;
  const std::size_t longest = L == 0 ? 1 : std::size_t{1} << (L - 1);
  std::vector<std::uint32_t> powers(longest);
  powers[0] = 1;
  for (std::size_t k = 1; k < longest; ++k) powers[k] = mul_mod(powers[k - 1], root);
  by_stride.assign(static_cast<std::size_t>(L) + 1, {});
  pointers.assign(static_cast<std::size_t>(L) + 1, nullptr);
  for (int j = 0; j <= L; ++j) {
    auto& table = by_stride[j];
    table.resize(std::max<std::size_t>(longest >> j, 1));
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = kernels::to_mont(powers[k << j]);
    pointers[j] = table.data();
  }
  max_log = L;
}

void Transform::forward(std::uint32_t* a, int L) {
  bit_reverse_permute(a, L);
  forward_reversed(a, L);
}

void Transform::inverse(std::uint32_t* a, int L) {
  bit_reverse_permute(a, L);
  inverse_reversed(a, L);
}

void Transform::forward_reversed(std::uint32_t* a, int L) {
  forward_.grow(L);
  k_.stages(a, L, forward_.pointers.data());
  k_.reduce(a, std::size_t{1} << L);
}

void Transform::forward_reversed8(std::uint32_t* v, int L) {
  forward_.grow(L);
  k_.stages8(v, L, forward_.pointers.data());
}

void Transform::inverse_reversed(std::uint32_t* a, int L) {
  inverse_.grow(L);
  k_.stages(a, L, inverse_.pointers.data());
  k_.scale(a, std::size_t{1} << L, inverse_scale_[L]);
}

}  // namespace kestrom
