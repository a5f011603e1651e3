// How many threads the programs use, and how much work a decoding thread takes at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace kestrom {

// Whether this build can start threads at all (the web's cannot); without them a conversion must
// be asked for one thread, which runs on the caller's.
inline constexpr bool kHaveThreads = KESTROM_HAVE_THREADS;

// The threads to use when none are asked for: the processors the process may run on, at most
// kMaxThreads. (The platform layer tells how many it may run on.)
inline constexpr unsigned kMaxThreads = 8;
inline unsigned default_threads(unsigned processors) {
  return std::clamp(processors, 1u, kMaxThreads);
}

// The bytes of cipher a decoding thread takes at a time: a few hundred KiB of whole lines,
// large enough to keep a thread busy, small enough that all the blocks in flight stay within a
// few MiB. The build makes it larger where each read costs more (on Windows, under Wine: blocks
// of 1 MiB took 0.16 s where 256 KiB took 0.24 s).
inline constexpr std::size_t kDecodingBlock = std::size_t{1} << KESTROM_DECODING_BLOCK_LOG;

}  // namespace kestrom
