// What prepare() found, for the files layer.
#pragma once

namespace kestrom::process {

// Whether standard descriptor `fd` (0 to 2) was closed when the program started.
bool standard_descriptor_closed(int fd);

}  // namespace kestrom::process
