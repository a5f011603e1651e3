// The process set up on Windows: nothing to do. Its standard handles are not numbered descriptors
// that a file opened later could take, and no user limit counts the threads' reserved stacks.
#include "kestrom/platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace kestrom::process {

void prepare() {}

unsigned available_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
    return std::max(1u, std::thread::hardware_concurrency());
  }
  return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
}

}  // namespace kestrom::process
