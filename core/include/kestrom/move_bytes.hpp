// The copies made once a line: a line's text is a few dozen bytes, where a call into the C
// runtime costs more than the copy, and where the runtime that Windows programs get under Wine
// copies a short run's bytes with one string instruction each (a quarter of the Windows
// decryptor's time). Short runs are copied here, longer ones by the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrom {

namespace internal {

// Every load before any store, so that the ranges may overlap.
template <std::size_t Width>
inline void move_head_and_tail(char* to, const char* from, std::size_t n) {
  struct Chunk {
    unsigned char bytes[Width];
  };
  Chunk head;
  Chunk tail;
  std::memcpy(&head, from, Width);
  std::memcpy(&tail, from + n - Width, Width);
  std::memcpy(to, &head, Width);
  std::memcpy(to + n - Width, &tail, Width);
}

}  // namespace internal

// std::memmove(to, from, n): the ranges may overlap.
inline void move_bytes(void* to_bytes, const void* from_bytes, std::size_t n) {
  char* to = static_cast<char*>(to_bytes);
  const char* from = static_cast<const char*>(from_bytes);
  if (n > 64) {
    std::memmove(to, from, n);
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
