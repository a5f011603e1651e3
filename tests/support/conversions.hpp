// The whole-file conversions over memory, as the tests and the fuzz targets call them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestrom/convert.hpp"

namespace kestrom::testing {

struct Converted {
  Outcome outcome;
  std::string bytes;
};

// The whole-file conversions over memory.
inline Converted encrypted(std::string_view text) {
  MemorySource source(text);
  StringSink sink;
  const Outcome outcome = encrypt(source, sink);
  return {outcome, sink.bytes()};
}

inline Converted decrypted(std::string_view cipher) {
  MemorySource source(cipher);
  StringSink sink;
  const Outcome outcome = decrypt(source, sink);
  return {outcome, sink.bytes()};
}

// The cipher file of a text that the encryptor takes.
inline std::string cipher_of(std::string_view text) {
  Converted converted = encrypted(text);
  EXPECT_EQ(converted.outcome.fault, Fault::none);
  return converted.bytes;
}

}  // namespace kestrom::testing
