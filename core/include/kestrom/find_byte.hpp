// The first of a byte in a range, sixteen bytes at a time. The C runtime's memchr is that fast
// on Linux, but a plain byte loop in the runtime that Windows programs get under Wine (and in
// old msvcrt builds), where it was most of the programs' time.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrom {

// @return where the first `byte` in [data, data + size) is, or nullptr
inline const char* find_byte(const char* data, char byte, std::size_t size) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (hits != 0) return data + i + __builtin_ctz(static_cast<unsigned>(hits));
  }
  for (; i < size; ++i) {
    if (data[i] == byte) return data + i;
  }
  return nullptr;
#else
  return static_cast<const char*>(std::memchr(data, byte, size));
#endif
}

}  // namespace kestrom
