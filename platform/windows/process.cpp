// The process set up on Windows: nothing to do. Its standard handles are not numbered descriptors
// that a file opened later could take, and no user limit counts the threads' reserved stacks.
#include "kestrom/platform/process.hpp"

namespace kestrom::process {

void prepare() {}

}  // namespace kestrom::process
