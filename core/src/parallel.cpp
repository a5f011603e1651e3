// Fork and join over ranges, for the long transforms.
#include "parallel.hpp"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrom {

void in_parallel(unsigned threads, std::size_t n,
                 const std::function<void(std::size_t first, std::size_t last)>& part) {
  const std::size_t ranges = std::min<std::size_t>(std::max(threads, 1u), n);
  if (ranges <= 1) return part(0, n);
  const auto first_of = [&](std::size_t range) { return n * range / ranges; };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(ranges - 1);
    for (std::size_t range = 1; range < ranges; ++range) {
      helpers.emplace_back(part, first_of(range), first_of(range + 1));
    }
  } catch (const std::system_error&) {
    // No more threads (a memory limit leaves no room for their stacks): this one does the rest.
  } catch (const std::bad_alloc&) {
    // The same, where the room ran out for a thread's own state.
  }
  part(0, first_of(1));
  for (std::size_t range = helpers.size() + 1; range < ranges; ++range) {
    part(first_of(range), first_of(range + 1));
  }
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace kestrom
