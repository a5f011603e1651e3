// The kernels with WebAssembly's 128-bit vectors, for the web build where it has -msimd128 (every
// current browser runs them). Lengths below a vector fall back to the portable kernels.
#include "kernels.hpp"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <cstring>

namespace kestrom::kernels {

namespace {

using V = v128_t;

inline V load(const void* p) {
  return wasm_v128_load(p);
}
inline void store(void* p, V v) {
  wasm_v128_store(p, v);
}
inline V all(std::uint32_t x) {
  return wasm_i32x4_splat(static_cast<int>(x));
}

// a * b' mod P in [0, 2P) for a < 2^32 and b = mont(b'), lane by lane. The low halves of a * b
// and of m * P cancel, so only the high halves are kept.
inline V mont_mul(V a, V b) {
  const V p = all(P);
  const V m = wasm_i32x4_mul(wasm_i32x4_mul(a, b), all(kNegPInv));
  const V low =
      wasm_i64x2_add(wasm_u64x2_extmul_low_u32x4(a, b), wasm_u64x2_extmul_low_u32x4(m, p));
  const V high =
      wasm_i64x2_add(wasm_u64x2_extmul_high_u32x4(a, b), wasm_u64x2_extmul_high_u32x4(m, p));
  return wasm_i32x4_shuffle(low, high, 1, 3, 5, 7);
}

// [0, 2m) to [0, m): x - m wraps above x unless x >= m.
inline V reduce_once(V x, V m) {
  return wasm_u32x4_min(x, wasm_i32x4_sub(x, m));
}

// One butterfly per lane: u + t to x and u - t + 2P to y, both in [0, 4P), for u (x reduced) and
// t (y w) in [0, 2P).
inline void butterfly(V u, V t, std::uint32_t* x, std::uint32_t* y) {
  store(x, wasm_i32x4_add(u, t));
  store(y, wasm_i32x4_sub(wasm_i32x4_add(u, all(2 * P)), t));
}

// Stages 1 and 2 inside each vector of 4 values: the partners are 1 and 2 lanes away. The
// products by 1 (mont(1)) bring the sums' halves back to [0, 2P).
void first_two_stages(std::uint32_t* a, std::size_t lim, const std::uint32_t* stage2) {
  const std::uint32_t one = stage2[0];
  const V twice_p = all(2 * P);
  const V m2 = wasm_u32x4_make(one, one, one, stage2[1]);
  for (std::size_t i = 0; i < lim; i += 4) {
    V v = load(a + i);
    V partner = wasm_i32x4_shuffle(v, v, 1, 0, 3, 2);
    const V sums = wasm_i32x4_add(v, partner);
    const V differences = wasm_i32x4_sub(wasm_i32x4_add(partner, twice_p), v);
    v = mont_mul(wasm_i32x4_shuffle(sums, differences, 0, 5, 2, 7), m2);
    partner = wasm_i32x4_shuffle(v, v, 2, 3, 0, 1);
    const V sums2 = wasm_i32x4_add(v, partner);
    const V differences2 = wasm_i32x4_sub(wasm_i32x4_add(partner, twice_p), v);
    store(a + i, wasm_i32x4_shuffle(sums2, differences2, 0, 1, 6, 7));
  }
}

// n is a multiple of 4 here (the stages' rows from the third on), not only of 8.
void butterflies(std::uint32_t* x, std::uint32_t* y, const std::uint32_t* w, std::size_t n) {
  const V twice_p = all(2 * P);
  for (std::size_t k = 0; k < n; k += 4) {
    butterfly(reduce_once(load(x + k), twice_p), mont_mul(load(y + k), load(w + k)), x + k, y + k);
  }
}

void stages(std::uint32_t* a, int L, const std::uint32_t* const* tables) {
  if (L < 2) return portable().stages(a, L, tables);
  const std::size_t lim = std::size_t{1} << L;
  first_two_stages(a, lim, tables[L - 2]);
  for (int l = 3; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* w = tables[L - l];
    for (std::size_t j = 0; j < lim; j += 2 * mid) butterflies(a + j, a + j + mid, w, mid);
  }
}

void reduce(std::uint32_t* a, std::size_t n) {
  const V p = all(P), twice_p = all(2 * P);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) store(a + i, reduce_once(reduce_once(load(a + i), twice_p), p));
  portable().reduce(a + i, n - i);
}

void scale(std::uint32_t* a, std::size_t n, std::uint32_t factor) {
  const V p = all(P), f = all(factor);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) store(a + i, reduce_once(mont_mul(load(a + i), f), p));
  portable().scale(a + i, n - i, factor);
}

// Four values as 32 hexadecimal digits.
inline void format4(V values, char* out) {
  const V digits = wasm_i8x16_make('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C',
                                   'D', 'E', 'F');
  const V bytes = wasm_i8x16_swizzle(
      values, wasm_i8x16_make(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  const V hi = wasm_u8x16_shr(bytes, 4);
  const V lo = wasm_v128_and(bytes, wasm_i8x16_splat(0x0F));
  store(out, wasm_i8x16_swizzle(digits, wasm_i8x16_shuffle(hi, lo, 0, 16, 1, 17, 2, 18, 3, 19, 4,
                                                           20, 5, 21, 6, 22, 7, 23)));
  store(out + 16,
        wasm_i8x16_swizzle(digits, wasm_i8x16_shuffle(hi, lo, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                      13, 29, 14, 30, 15, 31)));
}

void format_hex(const std::uint32_t* values, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, out += 32) format4(load(values + i), out);
  portable().format_hex(values + i, n - i, out);
}

// r[j][k] becomes r[k][j].
inline void transpose4(V& r0, V& r1, V& r2, V& r3) {
  const V t0 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5), t1 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);
  const V t2 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5), t3 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
  r0 = wasm_i64x2_shuffle(t0, t2, 0, 2);
  r1 = wasm_i64x2_shuffle(t0, t2, 1, 3);
  r2 = wasm_i64x2_shuffle(t1, t3, 0, 2);
  r3 = wasm_i64x2_shuffle(t1, t3, 1, 3);
}

// The 32 digits at hex as four values, or false if one is no digit.
inline bool parse4(const char* hex, V& values) {
  V bytes[2];
  bool digits_only = true;
  for (int half = 0; half < 2; ++half) {
    const V c = load(hex + 16 * half);
    const V digit = wasm_i8x16_sub(c, wasm_i8x16_splat('0'));
    const V letter = wasm_i8x16_sub(wasm_v128_or(c, wasm_i8x16_splat(0x20)), wasm_i8x16_splat('a'));
    const V is_digit = wasm_u8x16_le(digit, wasm_i8x16_splat(9));
    const V is_letter = wasm_u8x16_le(letter, wasm_i8x16_splat(5));
    digits_only &= wasm_i8x16_all_true(wasm_v128_or(is_digit, is_letter));
    const V nibbles =
        wasm_v128_bitselect(digit, wasm_i8x16_add(letter, wasm_i8x16_splat(10)), is_digit);
    // Each 16-bit lane holds a high digit in its low byte and a low digit in its high byte.
    bytes[half] =
        wasm_v128_and(wasm_v128_or(wasm_i16x8_shl(nibbles, 4), wasm_u16x8_shr(nibbles, 8)),
                      wasm_i16x8_splat(0xFF));
  }
  values =
      wasm_i8x16_swizzle(wasm_u8x16_narrow_i16x8(bytes[0], bytes[1]),
                         wasm_i8x16_make(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
  return digits_only;
}

bool parse_hex_reversed(const char* hex, int L, std::uint32_t* values) {
  const std::size_t n = std::size_t{1} << L;
  const V p = all(P);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, hex += 32) {
    V v;
    if (!parse4(hex, v) || !wasm_i32x4_all_true(wasm_u32x4_lt(v, p))) return false;
    // Groups 4q + r go to bit_reversed(q, L - 2) + bit_reversed(r, 2) * 2^(L - 2).
    std::uint32_t* base = values + bit_reversed(static_cast<std::uint32_t>(i / 4), L - 2);
    const std::size_t quarter = n / 4;
    base[0] = wasm_u32x4_extract_lane(v, 0);
    base[2 * quarter] = wasm_u32x4_extract_lane(v, 1);
    base[quarter] = wasm_u32x4_extract_lane(v, 2);
    base[3 * quarter] = wasm_u32x4_extract_lane(v, 3);
  }
  return parse_hex_groups(hex - 8 * i, i, n - i, L, values);
}

bool unpack(const std::uint32_t* values, std::size_t n, char* out) {
  const V high_byte_first = wasm_i8x16_make(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  V high = wasm_i32x4_splat(0);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const V first = load(values + i), second = load(values + i + 4);
    high = wasm_v128_or(high, wasm_v128_or(first, second));
    store(out + 2 * i, wasm_i8x16_swizzle(wasm_u16x8_narrow_i32x4(first, second), high_byte_first));
  }
  const bool fits = !wasm_v128_any_true(wasm_v128_and(high, all(0xFFFF0000u)));
  return portable().unpack(values + i, n - i, out + 2 * i) && fits;
}

// Each position of eight transforms is two vectors, so every butterfly is whole vectors and
// every twiddle one broadcast; the first twiddle of each stage is 1 and needs no product.
void stages8(std::uint32_t* v, int L, const std::uint32_t* const* tables) {
  const std::size_t lim = std::size_t{1} << L;
  const V twice_p = all(2 * P), p = all(P);
  for (int l = 1; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* w = tables[L - l];
    for (std::size_t j = 0; j < lim; j += 2 * mid) {
      std::uint32_t* x = v + 8 * j;
      std::uint32_t* y = x + 8 * mid;
      for (int half = 0; half < 8; half += 4) {
        butterfly(reduce_once(load(x + half), twice_p), reduce_once(load(y + half), twice_p),
                  x + half, y + half);
      }
      for (std::size_t k = 1; k < mid; ++k) {
        const V twiddle = all(w[k]);
        for (std::size_t half = 8 * k; half < 8 * k + 8; half += 4) {
          butterfly(reduce_once(load(x + half), twice_p), mont_mul(load(y + half), twiddle),
                    x + half, y + half);
        }
      }
    }
  }
  for (std::size_t i = 0; i < 8 * lim; i += 4) {
    store(v + i, reduce_once(reduce_once(load(v + i), twice_p), p));
  }
}

// r[j] holds four values of line j, for positions q to q + 3: turned around, each position's
// eight values go to their bit-reversed place in v, as two vectors.
inline void store_turned_reversed(V r[8], std::size_t q, int L, std::uint32_t* v) {
  transpose4(r[0], r[1], r[2], r[3]);
  transpose4(r[4], r[5], r[6], r[7]);
  for (std::uint32_t k = 0; k < 4; ++k) {
    std::uint32_t* position = v + 8 * bit_reversed(static_cast<std::uint32_t>(q) + k, L);
    store(position, r[k]);
    store(position + 4, r[4 + k]);
  }
}

// Four pairs of each line at a time, turned around so that each vector holds one pair of four
// of the lines.
void pack8(const unsigned char* slots, int L, std::uint32_t* v) {
  if (L < 2) return portable().pack8(slots, L, v);
  const std::size_t lim = std::size_t{1} << L;
  // Pair k's two bytes, first one high, into lane k; the indices past 15 give 0 bytes.
  const V to_values = wasm_i8x16_make(1, 0, 16, 16, 3, 2, 16, 16, 5, 4, 16, 16, 7, 6, 16, 16);
  for (std::size_t q = 0; q < lim; q += 4) {
    V r[8];
    for (std::size_t lane = 0; lane < 8; ++lane) {
      r[lane] =
          wasm_i8x16_swizzle(wasm_v128_load64_zero(slots + 2 * lim * lane + 2 * q), to_values);
    }
    store_turned_reversed(r, q, L, v);
  }
}

// Four groups of each line at a time, turned around so that each vector holds one group of four
// of the lines.
unsigned parse_hex8(const char* const* hex, int L, int count, std::uint32_t* v) {
  if (L < 2) return portable().parse_hex8(hex, L, count, v);
  const std::size_t lim = std::size_t{1} << L;
  const V p = all(P);
  unsigned bad = 0;
  for (std::size_t q = 0; q < lim; q += 4) {
    V r[8];
    for (int lane = 0; lane < 8; ++lane) {
      if (lane >= count || !parse4(hex[lane] + 8 * q, r[lane]) ||
          !wasm_i32x4_all_true(wasm_u32x4_lt(r[lane], p))) {
        bad |= 1u << lane;
        r[lane] = wasm_i32x4_splat(0);
      }
    }
    store_turned_reversed(r, q, L, v);
  }
  return ((1u << count) - 1) & ~bad;
}

// Four positions at a time, turned around so that each vector holds four values of one line.
unsigned unpack8(const std::uint32_t* v, int L, char* const* outs, int count) {
  if (L < 2) return portable().unpack8(v, L, outs, count);
  const std::size_t lim = std::size_t{1} << L;
  const V high_byte_first = wasm_i8x16_make(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  V high[2] = {wasm_i32x4_splat(0), wasm_i32x4_splat(0)};  // lane j: line j's values or-ed
  for (std::size_t p = 0; p < lim; p += 4) {
    for (int half = 0; half < 8; half += 4) {
      V r[4];
      for (int k = 0; k < 4; ++k) {
        r[k] = load(v + 8 * (p + k) + half);
        high[half / 4] = wasm_v128_or(high[half / 4], r[k]);
      }
      transpose4(r[0], r[1], r[2], r[3]);
      for (int lane = half; lane < count && lane < half + 4; ++lane) {
        const V row = r[lane - half];
        wasm_v128_store64_lane(
            outs[lane] + 2 * p,
            wasm_i8x16_swizzle(wasm_u16x8_narrow_i32x4(row, row), high_byte_first), 0);
      }
    }
  }
  unsigned over = 0;
  for (int half = 0; half < 2; ++half) {
    const V above = wasm_u32x4_gt(high[half], all(0xFFFF));
    over |= static_cast<unsigned>(wasm_i32x4_bitmask(above)) << (4 * half);
  }
  return ((1u << count) - 1) & ~over;
}

// Four positions at a time, turned around so that each vector holds four groups of one line.
void format_hex8(const std::uint32_t* v, int L, char* const* outs, int count) {
  const std::size_t lim = std::size_t{1} << L;
  if (L < 2) return portable().format_hex8(v, L, outs, count);
  for (std::size_t p = 0; p < lim; p += 4) {
    for (int half = 0; half < count; half += 4) {
      V r0 = load(v + 8 * p + half), r1 = load(v + 8 * (p + 1) + half);
      V r2 = load(v + 8 * (p + 2) + half), r3 = load(v + 8 * (p + 3) + half);
      transpose4(r0, r1, r2, r3);
      const V rows[4] = {r0, r1, r2, r3};
      for (int lane = half; lane < count && lane < half + 4; ++lane) {
        format4(rows[lane - half], outs[lane] + 8 * p);
      }
    }
  }
}

}  // namespace

const Set* vectors() {
  // Packing a single line is scattered stores, which wasm has no instruction for.
  static const Set set{
      .stages = stages,
      .butterflies = butterflies,
      .reduce = reduce,
      .scale = scale,
      .pack_reversed = portable().pack_reversed,
      .format_hex = format_hex,
      .parse_hex_reversed = parse_hex_reversed,
      .unpack = unpack,
      .pack8 = pack8,
      .stages8 = stages8,
      .format_hex8 = format_hex8,
      .parse_hex8 = parse_hex8,
      .unpack8 = unpack8,
      .name = "wasm_simd",
  };
  return &set;
}

}  // namespace kestrom::kernels

#else

namespace kestrom::kernels {

// Built without -msimd128: no vector kernels.
const Set* vectors() {
  return nullptr;
}

}  // namespace kestrom::kernels

#endif
