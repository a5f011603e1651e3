// Any bytes as a cipher file: the decryption either gives text or refuses a line, never crashes,
// and every set of kernels gives the same; so do the threads, in blocks small enough for their
// edges and long lines to be met, read in order or anywhere.
#include <string_view>

#include "fuzz_target.hpp"
#include "kernels.hpp"
#include "kestrom/background_sink.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/decrypt_parallel.hpp"
#include "support/conversions.hpp"

using kestrom::testing::decrypted;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view cipher(reinterpret_cast<const char*>(data), size);
  const auto portable = decrypted(cipher, &kestrom::kernels::portable());
  FUZZ_CHECK(portable.outcome.fault == kestrom::Fault::none ||
             portable.outcome.fault == kestrom::Fault::not_cipher);
  if (portable.outcome.fault == kestrom::Fault::none) {
    FUZZ_CHECK(portable.bytes.find('\0') == std::string::npos);
  }
  for (const bool anywhere : {false, true}) {
    if (!kestrom::kHaveThreads) break;
    kestrom::MemorySource source(cipher, 7, anywhere);
    kestrom::StringSink sink;
    const kestrom::Outcome threaded = kestrom::decrypt_parallel(source, sink, 3, 64);
    FUZZ_CHECK(threaded.fault == portable.outcome.fault);
    FUZZ_CHECK(threaded.refused_line == portable.outcome.refused_line);
    if (portable.outcome.fault == kestrom::Fault::none) {
      FUZZ_CHECK(threaded.converted_lines == portable.outcome.converted_lines);
      FUZZ_CHECK(sink.bytes() == portable.bytes);
    }
  }
  if (const kestrom::kernels::Set* fast = kestrom::kernels::vectors()) {
    const auto vector = decrypted(cipher, fast);
    FUZZ_CHECK(vector.outcome.fault == portable.outcome.fault);
    FUZZ_CHECK(vector.outcome.refused_line == portable.outcome.refused_line);
    if (portable.outcome.fault == kestrom::Fault::none) FUZZ_CHECK(vector.bytes == portable.bytes);
  }
  return 0;
}
