// Decoding a cipher line too long to hold whole, in parts: the one rule that the plain path and
// the decoding threads share, so that both refuse the same lines for the same reasons.
#pragma once

#include <cstddef>
#include <string_view>

#include "kestrom/cipher.hpp"
#include "kestrom/convert.hpp"

namespace kestrom::internal {

// A line too long to hold whole, parsed as its parts come. Its text is written (out.write) only
// once all of it is known to be right, so a refused line leaves nothing of itself in the output.
class LineInParts {
 public:
  explicit LineInParts(LineCodec& codec) : codec_(codec) {}

  // Takes the next part; the last one (`complete`) writes the line's text and end to `out`.
  Fault take(std::string_view part, bool complete, LineSink& out) {
    size_ += part.size();
    if (size_ > kMaxCipherLine) return Fault::line_too_long;
    codec_.add_cipher(part);
    if (!complete) return Fault::none;
    size_ = 0;
    std::string_view text;
    if (!codec_.finish_cipher_line(text)) return Fault::not_cipher;
    out.write(text);
    out.write(out.line_end());
    return Fault::none;
  }

 private:
  LineCodec& codec_;
  std::size_t size_ = 0;
};

}  // namespace kestrom::internal
