// The inner loops of the fast transform and of the cipher line format, in interchangeable sets:
// portable code everywhere, AVX2 where the processor has it. Private to the core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrom::kernels {

inline constexpr std::uint32_t P = 998244353;

// Montgomery arithmetic with R = 2^32: mont(x) = x * R mod P.
inline constexpr std::uint32_t kNegPInv = [] {
  std::uint32_t inv = P;  // Newton's iteration doubles the correct low bits each step
  for (int i = 0; i < 5; ++i) inv *= 2 - P * inv;
  return 0u - inv;
}();
static_assert(P * kNegPInv == 0xFFFFFFFFu, "kNegPInv is -P^-1 mod 2^32");

constexpr std::uint32_t to_mont(std::uint64_t x) {
  return static_cast<std::uint32_t>((x << 32) % P);
}

// @param a < 2^32, b < P in Montgomery form
// @return a * b' mod P in [0, 2P), where b = mont(b')
inline std::uint32_t mont_mul(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t t = std::uint64_t{a} * b;
  const std::uint32_t m = static_cast<std::uint32_t>(t) * kNegPInv;
  return static_cast<std::uint32_t>((t + std::uint64_t{m} * P) >> 32);
}

// reversed16()[i] is i with its 16 bits in reverse order.
const std::uint16_t* reversed16();

// i with its L low bits in reverse order, for L <= 32.
inline std::uint32_t bit_reversed(std::uint32_t i, int L) {
  const std::uint16_t* rev = reversed16();
  return (std::uint32_t{rev[i & 0xFFFF]} << 16 | rev[i >> 16]) >> (32 - L);
}

struct Set {
  // The butterfly stages of a transform of length 2^L, its input in bit-reversed order and below
  // P; tables[j][k] = mont(root_j^k), the k-th twiddle of stage L - j. Leaves values in [0, 4P).
  void (*stages)(std::uint32_t* a, int L, const std::uint32_t* const* tables);
  // [0, 4P) to [0, P)
  void (*reduce)(std::uint32_t* a, std::size_t n);
  // a[i] * factor' mod P in [0, P), factor = mont(factor')
  void (*scale)(std::uint32_t* a, std::size_t n, std::uint32_t factor);
  // Byte pair i, first byte high, into values[bit_reversed(i, L)], for the (len + 1) / 2 pairs;
  // an odd last byte gets a 0 byte.
  void (*pack_reversed)(const unsigned char* text, std::size_t len, std::uint32_t* values, int L);
  // n values below 2^32 as 8 upper-case hexadecimal digits each.
  void (*format_hex)(const std::uint32_t* values, std::size_t n, char* out);
  // The 2^L groups of 8 hexadecimal digits (either case), group i into values[bit_reversed(i, L)];
  // false if a character is no digit or a group is not below P.
  bool (*parse_hex_reversed)(const char* hex, int L, std::uint32_t* values);
  // n values as 2n bytes, high byte first; false if a value is over 0xFFFF.
  bool (*unpack)(const std::uint32_t* values, std::size_t n, char* out);
};

// Groups [first, first + count) as parse_hex_reversed does; the vector kernels' tail.
bool parse_hex_groups(const char* hex, std::size_t first, std::size_t count, int L,
                      std::uint32_t* values);

const Set& portable();
const Set* avx2();  // nullptr where not built or not supported by this processor
const Set& best();

}  // namespace kestrom::kernels
