// Whole-file conversions: every line of the input, in order, to one line of the output.
#pragma once

#include <cstdint>

#include "kestrom/io.hpp"

namespace kestrom {

enum class Fault {
  none,
  nul_byte,       // a text line holds a byte 0: not a text file
  line_too_long,  // over kMaxTextLine (text) or kMaxCipherLine (cipher)
  not_cipher,     // a line that no encryptor writes
};

struct Outcome {
  Fault fault = Fault::none;
  std::uint64_t line = 0;   // the refused line, counting from 1
  std::uint64_t lines = 0;  // the lines converted
};

namespace kernels {
struct Set;
}

// Stops at the first refused line; what was written before it is incomplete and to be discarded.
// Read and write errors of the streams propagate as their exceptions.
// @param kernels the inner loops to use; the fastest this processor has by default
// @param threads what the transforms of the longest lines may use; the rest is on this thread
Outcome encrypt(ByteSource& text, ByteSink& cipher, const kernels::Set* kernels = nullptr,
                unsigned threads = 1);
Outcome decrypt(ByteSource& cipher, ByteSink& text, const kernels::Set* kernels = nullptr,
                unsigned threads = 1);

}  // namespace kestrom
