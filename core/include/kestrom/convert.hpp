// Whole-file conversions: every line of the input, in order, to one line of the output.
#pragma once

#include <cstdint>

#include "kestrom/io.hpp"

namespace kestrom {

enum class Fault {
  none,
  nul_byte,       // a text line holds a byte 0: not a text file
  utf16_text,     // the same, in a text that starts with UTF-16's byte-order mark
  line_too_long,  // over kMaxTextLine (text) or kMaxCipherLine (cipher)
  not_cipher,     // a line that no encryptor writes
};
inline constexpr int kFaultCount = static_cast<int>(Fault::not_cipher) + 1;

struct Outcome {
  Fault fault = Fault::none;
  std::uint64_t refused_line = 0;     // counting from 1; 0 when none was refused
  std::uint64_t converted_lines = 0;  // before the refused one, or all of them

  static Outcome refused(Fault fault, std::uint64_t line) { return {fault, line, line - 1}; }
  static Outcome done(std::uint64_t lines) { return {Fault::none, 0, lines}; }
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
