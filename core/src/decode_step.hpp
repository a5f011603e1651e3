// Decoding one cipher line, whole or in parts: the one rule that the plain path and the decoding
// threads share, so that both refuse the same lines for the same reasons.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kestrom/cipher.hpp"
#include "kestrom/convert.hpp"

namespace kestrom::internal {

// The outputs below take text with claim(size), room for `size` bytes at their end, then
// advance(written); and write(bytes).

// A line held whole: its text and LF at the end of `out`.
template <typename Out>
Fault decode_whole_line(LineCodec& codec, std::string_view cipher, Out& out) {
  const std::size_t written =
      codec.decodeline(cipher, out.claim(LineCodec::text_capacity(cipher.size())));
  if (written == std::string_view::npos) return Fault::not_cipher;
  out.advance(written);
  return Fault::none;
}

// A line too long to hold whole, parsed as its parts come. Its text is written only once all of
// it is known to be right, so a refused line leaves nothing of itself in the output.
class LineInParts {
 public:
  explicit LineInParts(LineCodec& codec) : codec_(codec) {}

  // Takes the next part; the last one (`complete`) writes the line's text and LF to `out`.
  template <typename Out>
  Fault take(std::string_view part, bool complete, Out& out) {
    size_ += part.size();
    if (size_ > kMaxCipherLine) return Fault::line_too_long;
    codec_.add_cipher(part);
    if (!complete) return Fault::none;
    size_ = 0;
    std::string_view text;
    if (!codec_.finish_cipher_line(text)) return Fault::not_cipher;
    out.write(text);
    out.write("\n");
    return Fault::none;
  }

 private:
  LineCodec& codec_;
  std::size_t size_ = 0;
};

// Text appended to a string, as decode_whole_line writes it.
class AppendTo {
 public:
  explicit AppendTo(std::string& text) : text_(text) {}
  char* claim(std::size_t size) {
    start_ = text_.size();
    text_.resize(start_ + size);
    return text_.data() + start_;
  }
  void advance(std::size_t written) { text_.resize(start_ + written); }
  void write(std::string_view bytes) { text_.append(bytes); }

 private:
  std::string& text_;
  std::size_t start_ = 0;
};

}  // namespace kestrom::internal
