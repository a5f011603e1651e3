// Any bytes as a cipher file: the decryption either gives text or refuses a line, never crashes,
// gives what decodeline gives line by line, and every set of kernels gives the same; so do the
// threads, in blocks small enough for their edges and long lines to be met, read in order or
// anywhere. Read as Windows text, the threads that translate their own ranges give what reading it
// in order through text mode gives; written as Windows text, the lines that end in CR LF as they
// are decoded are what translating LF gives.
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "kernels.hpp"
#include "kestrom/background_sink.hpp"
#include "kestrom/cipher.hpp"
#include "kestrom/convert.hpp"
#include "kestrom/decrypt_parallel.hpp"
#include "kestrom/text_mode.hpp"
#include "support/conversions.hpp"

using kestrom::testing::decrypted;
using kestrom::testing::with_crlf;

namespace {

struct TextModeRun {
  kestrom::Outcome outcome;
  std::string text;
  bool cut_short;
  bool mid_line;
};

// `windows_text`: written through text mode too, the text with CR LF.
TextModeRun text_mode_decrypted(std::string_view file, unsigned threads, bool anywhere,
                                bool windows_text = false) {
  kestrom::MemorySource raw(file, 7, anywhere);
  kestrom::TextModeSource text(raw);
  kestrom::StringSink sink;
  kestrom::TextModeSink windows(sink);
  kestrom::ByteSink& out = windows_text ? static_cast<kestrom::ByteSink&>(windows) : sink;
  const kestrom::Outcome outcome = threads == 1 ? kestrom::decrypt(text, out)
                                                : kestrom::decrypt_parallel(text, out, threads, 64);
  return {outcome, sink.bytes(), text.cut_short(), text.ended_mid_line()};
}

// The lines one at a time, up to the first refused one.
kestrom::testing::Converted line_by_line(std::string_view cipher) {
  kestrom::LineCodec codec(&kestrom::kernels::portable());
  kestrom::testing::Converted result;
  std::uint64_t line = 0;
  while (!cipher.empty()) {
    const std::size_t lf = cipher.find('\n');
    ++line;
    if (!codec.decodeline(cipher.substr(0, lf), result.bytes)) {
      result.outcome = kestrom::Outcome::refused(kestrom::Fault::not_cipher, line);
      return result;
    }
    cipher.remove_prefix(lf == std::string_view::npos ? cipher.size() : lf + 1);
  }
  result.outcome = kestrom::Outcome::done(line);
  return result;
}

void check_text_mode(std::string_view file) {
  const TextModeRun in_order = text_mode_decrypted(file, 1, false);
  const TextModeRun ranges = text_mode_decrypted(file, 3, true);
  const TextModeRun windows = text_mode_decrypted(file, 3, true, true);
  const TextModeRun windows_in_order = text_mode_decrypted(file, 1, false, true);
  for (const TextModeRun* run : {&ranges, &windows, &windows_in_order}) {
    FUZZ_CHECK(run->outcome.fault == in_order.outcome.fault);
    FUZZ_CHECK(run->outcome.refused_line == in_order.outcome.refused_line);
  }
  FUZZ_CHECK(windows_in_order.text == with_crlf(in_order.text));  // up to a refused line too
  if (in_order.outcome.fault != kestrom::Fault::none) return;
  FUZZ_CHECK(ranges.outcome.converted_lines == in_order.outcome.converted_lines);
  FUZZ_CHECK(ranges.text == in_order.text);
  FUZZ_CHECK(windows.text == with_crlf(in_order.text));
  FUZZ_CHECK(ranges.cut_short == in_order.cut_short);
  if (in_order.cut_short) FUZZ_CHECK(ranges.mid_line == in_order.mid_line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view cipher(reinterpret_cast<const char*>(data), size);
  const auto portable = decrypted(cipher, &kestrom::kernels::portable(), 7);
  FUZZ_CHECK(portable.outcome.fault == kestrom::Fault::none ||
             portable.outcome.fault == kestrom::Fault::not_cipher);
  if (portable.outcome.fault == kestrom::Fault::none) {
    FUZZ_CHECK(portable.bytes.find('\0') == std::string::npos);
  }
  const auto reference = line_by_line(cipher);
  FUZZ_CHECK(portable.outcome.fault == reference.outcome.fault);
  FUZZ_CHECK(portable.outcome.refused_line == reference.outcome.refused_line);
  FUZZ_CHECK(portable.outcome.converted_lines == reference.outcome.converted_lines);
  if (portable.outcome.fault == kestrom::Fault::none) FUZZ_CHECK(portable.bytes == reference.bytes);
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
  if (kestrom::kHaveThreads) check_text_mode(cipher);
  if (const kestrom::kernels::Set* fast = kestrom::kernels::vectors()) {
    const auto vector = decrypted(cipher, fast);
    FUZZ_CHECK(vector.outcome.fault == portable.outcome.fault);
    FUZZ_CHECK(vector.outcome.refused_line == portable.outcome.refused_line);
    if (portable.outcome.fault == kestrom::Fault::none) FUZZ_CHECK(vector.bytes == portable.bytes);
  }
  return 0;
}
