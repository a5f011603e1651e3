// The kernels with AVX2, compiled with -mavx2 and chosen at run time only when the processor has
// it. Lengths below a vector fall back to the portable kernels.
#include <immintrin.h>

#include <cstring>

#include "kernels.hpp"

namespace kestrom::kernels {

namespace {

using V = __m256i;

inline V load(const void* p) {
  return _mm256_loadu_si256(static_cast<const V*>(p));
}
inline void store(void* p, V v) {
  _mm256_storeu_si256(static_cast<V*>(p), v);
}
inline V all(std::uint32_t x) {
  return _mm256_set1_epi32(static_cast<int>(x));
}

// a * b' mod P in [0, 2P) for a < 2^32 and b = mont(b'), lane by lane.
inline V mont_mul(V a, V b) {
  const V p = all(P), n = all(kNegPInv);
  const V t_even = _mm256_mul_epu32(a, b);
  const V t_odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  const V u_even = _mm256_add_epi64(t_even, _mm256_mul_epu32(_mm256_mul_epu32(t_even, n), p));
  const V u_odd = _mm256_add_epi64(t_odd, _mm256_mul_epu32(_mm256_mul_epu32(t_odd, n), p));
  return _mm256_blend_epi32(_mm256_srli_epi64(u_even, 32), u_odd, 0xAA);
}

// [0, 2m) to [0, m): x - m wraps above x unless x >= m.
inline V reduce_once(V x, V m) {
  return _mm256_min_epu32(x, _mm256_sub_epi32(x, m));
}

// One butterfly (x, y) -> (x + y, x - y) per lane pair, y already multiplied; the lanes of
// `pick` take the difference.
template <int pick>
inline V butterfly_in_register(V t, V partner) {
  const V twice_p = all(2 * P);
  return _mm256_blend_epi32(_mm256_add_epi32(t, partner),
                            _mm256_sub_epi32(_mm256_add_epi32(partner, twice_p), t), pick);
}

// Stages 1 to 3 inside each block of 8 values: the partners are 1, 2 and 4 lanes away.
void first_three_stages(std::uint32_t* a, std::size_t lim, const std::uint32_t* stage2,
                        const std::uint32_t* stage3) {
  const std::uint32_t one = stage2[0];
  const V m2 = _mm256_setr_epi32(one, one, one, stage2[1], one, one, one, stage2[1]);
  const V m3 = _mm256_setr_epi32(one, one, one, one, stage3[0], stage3[1], stage3[2], stage3[3]);
  for (std::size_t i = 0; i < lim; i += 8) {
    V v = load(a + i);
    v = butterfly_in_register<0xAA>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = mont_mul(v, m2);
    v = butterfly_in_register<0xCC>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = mont_mul(v, m3);
    v = butterfly_in_register<0xF0>(v, _mm256_permute2x128_si256(v, v, 1));
    store(a + i, v);
  }
}

void butterflies(std::uint32_t* x, std::uint32_t* y, const std::uint32_t* w, std::size_t n) {
  const V twice_p = all(2 * P);
  for (std::size_t k = 0; k < n; k += 8) {
    const V u = reduce_once(load(x + k), twice_p);
    const V t = mont_mul(load(y + k), load(w + k));
    store(x + k, _mm256_add_epi32(u, t));
    store(y + k, _mm256_sub_epi32(_mm256_add_epi32(u, twice_p), t));
  }
}

void stages(std::uint32_t* a, int L, const std::uint32_t* const* tables) {
  if (L < 3) return portable().stages(a, L, tables);
  const std::size_t lim = std::size_t{1} << L;
  first_three_stages(a, lim, tables[L - 2], tables[L - 3]);
  for (int l = 4; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* w = tables[L - l];
    for (std::size_t j = 0; j < lim; j += 2 * mid) {
      std::uint32_t* x = a + j;
      std::uint32_t* y = x + mid;
      butterflies(x, y, w, mid);
    }
  }
}

void reduce(std::uint32_t* a, std::size_t n) {
  if (n < 8) return portable().reduce(a, n);
  const V p = all(P), twice_p = all(2 * P);
  for (std::size_t i = 0; i < n; i += 8)
    store(a + i, reduce_once(reduce_once(load(a + i), twice_p), p));
}

void scale(std::uint32_t* a, std::size_t n, std::uint32_t factor) {
  if (n < 8) return portable().scale(a, n, factor);
  const V p = all(P), f = all(factor);
  for (std::size_t i = 0; i < n; i += 8) store(a + i, reduce_once(mont_mul(load(a + i), f), p));
}

// Eight values as 64 hexadecimal digits.
inline void format8(V values, char* out) {
  const V high_first = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2,
                                        1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const V digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C',
                                    'D', 'E', 'F', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                                    'A', 'B', 'C', 'D', 'E', 'F');
  const V nibble = _mm256_set1_epi8(0x0F);
  const V bytes = _mm256_shuffle_epi8(values, high_first);
  const V hi = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  const V lo = _mm256_and_si256(bytes, nibble);
  const V first = _mm256_shuffle_epi8(digits, _mm256_unpacklo_epi8(hi, lo));   // values 0 1 | 4 5
  const V second = _mm256_shuffle_epi8(digits, _mm256_unpackhi_epi8(hi, lo));  // values 2 3 | 6 7
  store(out, _mm256_permute2x128_si256(first, second, 0x20));
  store(out + 32, _mm256_permute2x128_si256(first, second, 0x31));
}

void format_hex(const std::uint32_t* values, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8, out += 64) format8(load(values + i), out);
  portable().format_hex(values + i, n - i, out);
}

// r[j][k] becomes r[k][j].
inline void transpose8(V r[8]) {
  V t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    r[i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
    r[i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
  }
}

// Four groups (32 digits, either case) as four values in order; false if a character is no digit
// or a value not below P.
inline bool parse4(const char* hex, __m128i& values) {
  const V zero = _mm256_set1_epi8('0'), a = _mm256_set1_epi8('a'), lower = _mm256_set1_epi8(0x20);
  const V nine = _mm256_set1_epi8(9), five = _mm256_set1_epi8(5), ten = _mm256_set1_epi8(10);
  const V to_bytes = _mm256_set1_epi16(0x0110);       // high digit * 16 + low digit
  const V to_halves = _mm256_set1_epi32(0x00010100);  // high byte * 256 + low byte
  const V gather = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m128i below_p = _mm_set1_epi32(static_cast<int>(P - 1));
  const V c = load(hex);
  const V digit = _mm256_sub_epi8(c, zero);
  const V letter = _mm256_sub_epi8(_mm256_or_si256(c, lower), a);
  const V is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(digit, nine), digit);
  const V is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(letter, five), letter);
  const bool digits = _mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter)) == -1;
  const V nibbles = _mm256_blendv_epi8(_mm256_add_epi8(letter, ten), digit, is_digit);
  const V halves = _mm256_madd_epi16(_mm256_maddubs_epi16(nibbles, to_bytes), to_halves);
  const V joined = _mm256_or_si256(_mm256_slli_epi64(halves, 16), _mm256_srli_epi64(halves, 32));
  values = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(joined, gather));
  return digits &&
         _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_min_epu32(values, below_p), values)) == 0xFFFF;
}

bool parse_hex_reversed(const char* hex, int L, std::uint32_t* values) {
  const std::size_t n = std::size_t{1} << L;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4, hex += 32) {
    __m128i v;
    if (!parse4(hex, v)) return false;
    // Groups 4q + r go to bit_reversed(q, L - 2) + bit_reversed(r, 2) * 2^(L - 2).
    std::uint32_t* base = values + bit_reversed(static_cast<std::uint32_t>(i / 4), L - 2);
    const std::size_t quarter = n / 4;
    base[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    base[2 * quarter] = static_cast<std::uint32_t>(_mm_extract_epi32(v, 1));
    base[quarter] = static_cast<std::uint32_t>(_mm_extract_epi32(v, 2));
    base[3 * quarter] = static_cast<std::uint32_t>(_mm_extract_epi32(v, 3));
  }
  return parse_hex_groups(hex - 8 * i, i, n - i, L, values);
}

bool unpack(const std::uint32_t* values, std::size_t n, char* out) {
  const V high_byte_first = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14,
                                             1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  V high = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const V first = load(values + i), second = load(values + i + 8);
    high = _mm256_or_si256(high, _mm256_or_si256(first, second));
    const V words =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
    store(out + 2 * i, _mm256_shuffle_epi8(words, high_byte_first));
  }
  const bool fits = _mm256_testz_si256(high, _mm256_set1_epi32(static_cast<int>(0xFFFF0000u)));
  return portable().unpack(values + i, n - i, out + 2 * i) && fits;
}

// Each vector holds one position of eight transforms, so every butterfly is a whole vector and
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
      const V u0 = reduce_once(load(x), twice_p), t0 = reduce_once(load(y), twice_p);
      store(x, _mm256_add_epi32(u0, t0));
      store(y, _mm256_sub_epi32(_mm256_add_epi32(u0, twice_p), t0));
      for (std::size_t k = 1; k < mid; ++k) {
        const V u = reduce_once(load(x + 8 * k), twice_p);
        const V t = mont_mul(load(y + 8 * k), all(w[k]));
        store(x + 8 * k, _mm256_add_epi32(u, t));
        store(y + 8 * k, _mm256_sub_epi32(_mm256_add_epi32(u, twice_p), t));
      }
    }
  }
  for (std::size_t i = 0; i < 8 * lim; i += 8) {
    store(v + i, reduce_once(reduce_once(load(v + i), twice_p), p));
  }
}

// r[j] holds eight values of line j, for positions q to q + 7: turned around, each position's
// eight values go to their bit-reversed place in v.
inline void store_turned_reversed(V r[8], std::size_t q, int L, std::uint32_t* v) {
  transpose8(r);
  for (std::uint32_t k = 0; k < 8; ++k) {
    store(v + 8 * bit_reversed(static_cast<std::uint32_t>(q) + k, L), r[k]);
  }
}

// Eight pairs of each line at a time, turned around so that each vector holds one pair of all
// eight lines.
void pack8(const unsigned char* slots, int L, std::uint32_t* v) {
  if (L < 3) return portable().pack8(slots, L, v);
  const std::size_t lim = std::size_t{1} << L;
  const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  for (std::size_t q = 0; q < lim; q += 8) {
    V r[8];
    for (std::size_t lane = 0; lane < 8; ++lane) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 2 * lim * lane + 2 * q));
      r[lane] = _mm256_cvtepu16_epi32(_mm_shuffle_epi8(bytes, swap));
    }
    store_turned_reversed(r, q, L, v);
  }
}

// Eight groups of each line at a time, turned around so that each vector holds one group of all
// eight lines.
unsigned parse_hex8(const char* const* hex, int L, int count, std::uint32_t* v) {
  if (L < 3) return portable().parse_hex8(hex, L, count, v);
  const std::size_t lim = std::size_t{1} << L;
  unsigned bad = 0;
  for (std::size_t q = 0; q < lim; q += 8) {
    V r[8];
    for (int lane = 0; lane < 8; ++lane) {
      __m128i first, second;
      if (lane < count && parse4(hex[lane] + 8 * q, first) &&
          parse4(hex[lane] + 8 * q + 32, second)) {
        r[lane] = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
      } else {
        bad |= 1u << lane;
        r[lane] = _mm256_setzero_si256();
      }
    }
    store_turned_reversed(r, q, L, v);
  }
  return ((1u << count) - 1) & ~bad;
}

// Eight positions at a time, turned around so that each vector holds eight values of one line.
unsigned unpack8(const std::uint32_t* v, int L, char* const* outs, int count) {
  if (L < 3) return portable().unpack8(v, L, outs, count);
  const std::size_t lim = std::size_t{1} << L;
  const __m128i high_byte_first =
      _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  V high = _mm256_setzero_si256();  // lane j: every value of line j or-ed together
  for (std::size_t p = 0; p < lim; p += 8) {
    V r[8];
    for (int k = 0; k < 8; ++k) {
      r[k] = load(v + 8 * (p + k));
      high = _mm256_or_si256(high, r[k]);
    }
    transpose8(r);
    for (int lane = 0; lane < count; ++lane) {
      const V words =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(r[lane], r[lane]), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(outs[lane] + 2 * p),
                       _mm_shuffle_epi8(_mm256_castsi256_si128(words), high_byte_first));
    }
  }
  const V over = _mm256_cmpgt_epi32(_mm256_srli_epi32(high, 16), _mm256_setzero_si256());
  const auto over_lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(over)));
  return ((1u << count) - 1) & ~over_lanes;
}

// Eight positions at a time, turned around so that each vector holds eight groups of one line.
void format_hex8(const std::uint32_t* v, int L, char* const* outs, int count) {
  const std::size_t lim = std::size_t{1} << L;
  if (L < 3) {
    alignas(32) char digits[64];
    for (std::size_t p = 0; p < lim; ++p) {
      format8(load(v + 8 * p), digits);
      for (int lane = 0; lane < count; ++lane)
        std::memcpy(outs[lane] + 8 * p, digits + 8 * lane, 8);
    }
    return;
  }
  for (std::size_t p = 0; p < lim; p += 8) {
    V r[8];
    for (int k = 0; k < 8; ++k) r[k] = load(v + 8 * (p + k));
    transpose8(r);
    for (int lane = 0; lane < count; ++lane) format8(r[lane], outs[lane] + 8 * p);
  }
}

}  // namespace

const Set* vectors() {
  // Packing a single line is scattered stores, which AVX2 has no instruction for.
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
      .name = "avx2",
  };
  return __builtin_cpu_supports("avx2") ? &set : nullptr;
}

}  // namespace kestrom::kernels
