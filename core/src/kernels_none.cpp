// Builds for processors other than x86-64 have no vector kernels, only the portable ones.
#include "kernels.hpp"

namespace kestrom::kernels {

const Set* vectors() {
  return nullptr;
}

}  // namespace kestrom::kernels
