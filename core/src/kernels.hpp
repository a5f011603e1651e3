// The inner loops of the fast transform and of the cipher line format, in interchangeable sets:
// portable code everywhere, AVX2 where the processor has it, wasm SIMD in the web build. Private
// to the core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrom/ntt.hpp"

namespace kestrom::kernels {

// MOD, in the width the kernels compute in.
inline constexpr std::uint32_t P = static_cast<std::uint32_t>(MOD);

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

// kReversed16[i] is i with its 16 bits in reverse order.
extern const std::array<std::uint16_t, 1 << 16> kReversed16;

// i < 2^L with its L bits in reverse order, for L <= 32.
inline std::uint32_t bit_reversed(std::uint32_t i, int L) {
  if (L <= 16) return kReversed16[i] >> (16 - L);
  return (std::uint32_t{kReversed16[i & 0xFFFF]} << 16 | kReversed16[i >> 16]) >> (32 - L);
}

struct Set {
  // The butterfly stages of a transform of length 2^L, its input in bit-reversed order and below
  // P; tables[j][k] = mont(root_j^k), the k-th twiddle of stage L - j. Leaves values in [0, 4P).
  void (*stages)(std::uint32_t* a, int L, const std::uint32_t* const* tables);
  // One row of a stage: (x[k], y[k]) -> (x[k] + y[k] w[k], x[k] - y[k] w[k]) for k < n, as the
  // stages do it, for stages too long to have a table of their own; n is a multiple of 8.
  void (*butterflies)(std::uint32_t* x, std::uint32_t* y, const std::uint32_t* w, std::size_t n);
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

  // Eight lines of up to 2^(L+1) bytes, line j in slots[j * 2^(L+1), (j + 1) * 2^(L+1)) and
  // filled up with 0 bytes, packed as eight transforms side by side: pair i of line j into
  // v[8 * bit_reversed(i, L) + j].
  void (*pack8)(const unsigned char* slots, int L, std::uint32_t* v);
  // Eight transforms of length 2^L side by side: v[8 * p + j] is position p of transform j.
  // As stages, and then reduced to [0, P).
  void (*stages8)(std::uint32_t* v, int L, const std::uint32_t* const* tables);
  // Transform j < count of v as hexadecimal digits to outs[j][0, 8 * 2^L).
  void (*format_hex8)(const std::uint32_t* v, int L, char* const* outs, int count);
  // The way back, eight lines of 2^L groups side by side: group i of hex[j] into
  // v[8 * bit_reversed(i, L) + j] for j < count, the other transforms all 0. Bit j of the result
  // says line j's groups were all digits and below P; a line without it leaves its transform
  // below P, in no other way defined.
  unsigned (*parse_hex8)(const char* const* hex, int L, int count, std::uint32_t* v);
  // Transform j < count of v as 2 * 2^L bytes to outs[j], high byte first; bit j of the result
  // says its values were all up to 0xFFFF.
  unsigned (*unpack8)(const std::uint32_t* v, int L, char* const* outs, int count);

  const char* name;  // for tests and benchmarks
};

// Groups [first, first + count) as parse_hex_reversed does; the vector kernels' tail.
bool parse_hex_groups(const char* hex, std::size_t first, std::size_t count, int L,
                      std::uint32_t* values);
// In natural order, for lines too long for scattered stores: n groups into values[0, n), as
// parse_hex_reversed checks them; and the byte pairs of `text` into values[0, (len + 1) / 2).
bool parse_hex(const char* hex, std::size_t n, std::uint32_t* values);
void pack(const unsigned char* text, std::size_t len, std::uint32_t* values);

const Set& portable();
// The vector kernels (AVX2, or wasm SIMD), or nullptr where not built or not supported here.
const Set* vectors();
const Set& best();

}  // namespace kestrom::kernels
