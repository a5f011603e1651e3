#include "kestrom/io.hpp"

#include <algorithm>
#include <cstring>

namespace kestrom {

std::size_t MemorySource::read(std::span<char> buf) {
  const std::size_t n = std::min({buf.size(), piece_, rest_.size()});
  std::memcpy(buf.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

}  // namespace kestrom
