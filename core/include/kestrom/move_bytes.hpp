// The copies made once a line: a line's text is a few dozen bytes and its cipher a few hundred,
// where a call into the C runtime costs more than the copy, and where the runtime that Windows
// programs get under Wine copies the bytes around its 64-byte steps with one string instruction
// each (a quarter of the Windows decryptor's time). Runs of up to a few KiB are copied here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrom {

namespace internal {

template <std::size_t Width>
struct Chunk {
  unsigned char bytes[Width];
};

// Every load before any store, so that the ranges may overlap.
template <std::size_t Width>
inline void move_head_and_tail(char* to, const char* from, std::size_t n) {
  Chunk<Width> head;
  Chunk<Width> tail;
  std::memcpy(&head, from, Width);
  std::memcpy(&tail, from + n - Width, Width);
  std::memcpy(to, &head, Width);
  std::memcpy(to + n - Width, &tail, Width);
}

// Sixteen bytes a step from the start: right where `to` is before `from` or the ranges are
// apart, as each step reads its bytes before any step writes over them. The last sixteen are
// read first, as the steps may write over them.
inline void copy_forward(char* to, const char* from, std::size_t n) {
  Chunk<16> last;
  std::memcpy(&last, from + n - 16, 16);
  for (std::size_t i = 0; i + 16 < n; i += 16) {
    Chunk<16> step;
    std::memcpy(&step, from + i, 16);
    std::memcpy(to + i, &step, 16);
  }
  std::memcpy(to + n - 16, &last, 16);
}

inline constexpr std::size_t kMostCopiedHere = 4096;

}  // namespace internal

// std::memmove(to, from, n): the ranges may overlap.
inline void move_bytes(void* to_bytes, const void* from_bytes, std::size_t n) {
  char* to = static_cast<char*>(to_bytes);
  const char* from = static_cast<const char*>(from_bytes);
  if (n > 64) {
    const bool up_over_itself = to > from && to < from + n;
    if (n > internal::kMostCopiedHere || up_over_itself) {
      std::memmove(to, from, n);
    } else {
      internal::copy_forward(to, from, n);
    }
  } else if (n > 32) {
    internal::move_head_and_tail<32>(to, from, n);
  } else if (n > 16) {
    internal::move_head_and_tail<16>(to, from, n);
  } else if (n > 8) {
    internal::move_head_and_tail<8>(to, from, n);
  } else if (n >= 4) {
    internal::move_head_and_tail<4>(to, from, n);
  } else if (n >= 2) {
    internal::move_head_and_tail<2>(to, from, n);
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace kestrom
