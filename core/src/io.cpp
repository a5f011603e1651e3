// The byte streams of memory, and what every source is without reading anywhere.
#include "kestrom/io.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kestrom/assert.hpp"

namespace kestrom {

// Gives at most `piece_` bytes a call: with 10 bytes left, `piece_` 4 and a larger `buf`, calls
// return 4, 4, 2, then 0.
std::size_t MemorySource::read(std::span<char> buf) {
  const std::size_t n = std::min({buf.size(), piece_, rest_.size()});
  std::memcpy(buf.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

// Leaves `rest_` alone, so these reads never move the position of `read`.
std::size_t MemorySource::read_at(std::uint64_t offset, std::span<char> buf) {
  if (!anywhere_) return ByteSource::read_at(offset, buf);
  // Must precede the subtraction below, which would wrap for an offset past the end.
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(buf.size(), bytes_.size() - offset);
  std::memcpy(buf.data(), bytes_.data() + offset, n);
  return n;
}

std::size_t ByteSource::read_at(std::uint64_t, std::span<char>) {
  KESTROM_ASSERT(!"read_at on a source read in order only");
  throw std::logic_error("this source is read in order only");
}

}  // namespace kestrom
