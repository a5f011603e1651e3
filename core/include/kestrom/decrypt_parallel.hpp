// Decryption on several threads: blocks of whole lines decoded side by side, written in order.
#pragma once

#include <cstddef>

#include "kestrom/convert.hpp"
#include "kestrom/io.hpp"
#include "kestrom/threads.hpp"

namespace kestrom {

// As decrypt(), on `threads` threads, the calling one among them. Memory grows with threads times the block size, not with
// the input. A refused line is reported with its true number, and nothing after its block is
// written. Where the threads cannot be had, the plain path converts.
// @param block the bytes of cipher a thread takes at a time, at least 64
Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads,
                         std::size_t block = kDecodingBlock, const kernels::Set* kernels = nullptr);

}  // namespace kestrom
