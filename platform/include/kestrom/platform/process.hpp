// What the process sets up before it does anything else.
#pragma once

namespace kestrom::process {

// Bounds the memory that threads take (small stacks, few malloc arenas), so that a memory limit
// leaves room for them; and puts a stand-in on any standard descriptor that was closed, so that
// no file opened later takes its number (files.hpp then calls that stream not open).
void prepare();

// The processors this process may run on: its affinity (taskset, start /affinity) and, on
// Linux, its cgroup's CPU quota (a container's), not only the machine's count. At least 1.
unsigned available_processors();

}  // namespace kestrom::process
