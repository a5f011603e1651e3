// What a broken contract does: says which, where, and stops.
#include "kestrom/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrom::internal {

void contract_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: contract broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace kestrom::internal
