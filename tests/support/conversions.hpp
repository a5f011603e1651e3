// The whole-file conversions over memory, as the tests and the fuzz targets call them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrom/convert.hpp"

namespace kestrom::testing {

struct Converted {
  Outcome outcome;
  std::string bytes;
};

// The whole-file conversions over memory, read `piece` bytes at a time.
// @param kernels the inner loops to use; the fastest this processor has by default
inline Converted encrypted(std::string_view text, const kernels::Set* kernels = nullptr,
                           std::size_t piece = std::string_view::npos) {
  MemorySource source(text, piece);
  StringSink sink;
  const Outcome outcome = encrypt(source, sink, kernels);
  return {outcome, sink.bytes()};
}

inline Converted decrypted(std::string_view cipher, const kernels::Set* kernels = nullptr,
                           std::size_t piece = std::string_view::npos) {
  MemorySource source(cipher, piece);
  StringSink sink;
  const Outcome outcome = decrypt(source, sink, kernels);
  return {outcome, sink.bytes()};
}

// The cipher file of a text that the encryptor takes; throws (failing the test) for one it
// refuses.
inline std::string cipher_of(std::string_view text) {
  Converted converted = encrypted(text);
  if (converted.outcome.fault != Fault::none) throw std::logic_error("the encryptor refused it");
  return converted.bytes;
}

// What Windows text mode writes for `lf`: each LF as CR LF.
inline std::string with_crlf(std::string_view lf) {
  std::string crlf;
  for (const char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace kestrom::testing
