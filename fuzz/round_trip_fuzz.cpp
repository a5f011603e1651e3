// Any bytes as a text file: encrypting and decrypting gives it back (with a final line end), or
// the encryptor refuses the first line with a byte 0 (as UTF-16 where the text starts with its
// mark); every set of kernels writes the same cipher, and written as Windows text, the cipher
// lines that end in CR LF as they are made are what translating LF gives.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "kernels.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/text_mode.hpp"
#include "support/conversions.hpp"

using kestrom::testing::with_crlf;

namespace {

// Read in pieces of a length that the input chooses.
kestrom::testing::Converted encrypted(std::string_view text, const kestrom::kernels::Set* kernels) {
  return kestrom::testing::encrypted(text, kernels, 1 + text.size() % 97);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cipher = encrypted(text, &kestrom::kernels::portable());
  if (const kestrom::kernels::Set* fast = kestrom::kernels::vectors()) {
    const auto vector = encrypted(text, fast);
    FUZZ_CHECK(vector.outcome.fault == cipher.outcome.fault);
    if (cipher.outcome.fault == kestrom::Fault::none) FUZZ_CHECK(vector.bytes == cipher.bytes);
  }

  const std::size_t zero = text.find('\0');
  if (zero != std::string_view::npos) {
    const bool utf16_mark = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    FUZZ_CHECK(cipher.outcome.fault ==
               (utf16_mark ? kestrom::Fault::utf16_text : kestrom::Fault::nul_byte));
    const auto line = 1 + std::count(text.begin(), text.begin() + zero, '\n');
    FUZZ_CHECK(cipher.outcome.refused_line == static_cast<std::uint64_t>(line));
    return 0;
  }
  FUZZ_CHECK(cipher.outcome.fault == kestrom::Fault::none);
  {
    kestrom::MemorySource source(text, 1 + text.size() % 89);
    kestrom::StringSink raw;
    kestrom::TextModeSink windows(raw);
    FUZZ_CHECK(kestrom::encrypt(source, windows).fault == kestrom::Fault::none);
    FUZZ_CHECK(raw.bytes() == with_crlf(cipher.bytes));
  }

  const auto back = kestrom::testing::decrypted(cipher.bytes);
  FUZZ_CHECK(back.outcome.fault == kestrom::Fault::none);
  std::string expected(text);
  if (!expected.empty() && expected.back() != '\n') expected.push_back('\n');
  FUZZ_CHECK(back.bytes == expected);
  return 0;
}
