// What the process sets up before it does anything else.
#pragma once

namespace kestrom::process {

// Bounds the memory that threads take (small stacks, few malloc arenas), so that a memory limit
// leaves room for them; and puts a stand-in on any standard descriptor that was closed, so that
// no file opened later takes its number (files.hpp then calls that stream not open).
void prepare();

}  // namespace kestrom::process
