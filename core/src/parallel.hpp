// Work cut into ranges that run side by side, for the few steps that are long enough to pay for
// starting threads: the transforms of the longest lines. Not the decoding pool: a stage must
// finish before the next begins, and the pool's workers may all be busy with blocks (or be the
// caller itself); threads of its own start in microseconds beside a stage of milliseconds.
#pragma once

#include <cstddef>
#include <functional>

namespace kestrom {

// Runs part(first, last) over [0, n) cut into at most `threads` ranges, side by side, the
// calling thread taking one. Where threads cannot be had, the calling thread does the rest.
// @pre part throws nothing
void in_parallel(unsigned threads, std::size_t n,
                 const std::function<void(std::size_t first, std::size_t last)>& part);

}  // namespace kestrom
