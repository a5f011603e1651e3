// Builds without the vector kernels (other processors, and Windows, whose 16-byte stack alignment
// GCC's 256-bit spills do not respect) have only the portable ones.
#include "kernels.hpp"

namespace kestrom::kernels {

const Set* avx2() {
  return nullptr;
}

}  // namespace kestrom::kernels
