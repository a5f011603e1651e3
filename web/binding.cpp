// The core for the page: a conversion over a source and a sink that call back into JavaScript,
// which reads the dropped file ahead and hands the output's parts on, waiting where it must.
#include <emscripten.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "kestrom/convert.hpp"
#include "kestrom/io.hpp"
#include "kestrom/text_mode.hpp"

// Module.kestromRead(pointer, size) fills the bytes and returns how many, 0 at the end, or -1 when
// none have come yet; Module.kestromInput() then waits for more. Module.kestromWrite(pointer,
// size) takes a part of the output and returns whether the page is behind with writing it;
// Module.kestromRoom() then waits until it has caught up. The conversion stops (its stack put
// aside, as the build's Asyncify does) only while it waits, so the worker's messages come in.
EM_JS(int, js_read, (char* buffer, int size), { return Module.kestromRead(buffer, size); });
EM_ASYNC_JS(void, js_wait_for_input, (), { await Module.kestromInput(); });
EM_JS(int, js_write, (const char* bytes, int size), {
  return Module.kestromWrite(bytes, size) ? 1 : 0;
});
EM_ASYNC_JS(void, js_wait_for_room, (), { await Module.kestromRoom(); });

namespace {

class JsSource final : public kestrom::ByteSource {
 public:
  std::size_t read(std::span<char> buf) override {
    int n;
    while ((n = js_read(buf.data(), static_cast<int>(buf.size()))) < 0) js_wait_for_input();
    return static_cast<std::size_t>(n);
  }
};

class JsSink final : public kestrom::ByteSink {
 public:
  void write(std::string_view bytes) override {
    if (js_write(bytes.data(), static_cast<int>(bytes.size())) != 0) js_wait_for_room();
  }
};

// What the last conversion came to, for kestrom_refused_line.
std::uint64_t refused_line = 0;

}  // namespace

// What kestrom_convert returns, as the page names the faults.
enum Result : int {
  kDone = 0,
  kNulByte = 1,
  kUtf16 = 2,
  kLineTooLong = 3,
  kNotCipher = 4,
  kCtrlZ = 5,  // Windows line ends only: text after a Ctrl-Z, which text mode would drop
};

// Converts the whole input: encrypts it, or with `decrypting` decrypts it. With `windows_lines`
// the text side is in Windows text mode, as the Windows programs read and write it (CR LF, and a
// Ctrl-Z that ends the text); without, its bytes are as they are, as on Linux.
extern "C" EMSCRIPTEN_KEEPALIVE int kestrom_convert(int decrypting, int windows_lines) {
  JsSource source;
  JsSink sink;
  kestrom::TextModeSource text_in(source);
  kestrom::TextModeSink text_out(sink);
  kestrom::ByteSource& in =
      windows_lines && !decrypting ? static_cast<kestrom::ByteSource&>(text_in) : source;
  kestrom::ByteSink& out =
      windows_lines && decrypting ? static_cast<kestrom::ByteSink&>(text_out) : sink;
  const kestrom::Outcome outcome =
      decrypting ? kestrom::decrypt(in, out) : kestrom::encrypt(in, out);
  refused_line = outcome.refused_line;
  switch (outcome.fault) {
    case kestrom::Fault::none:
      break;
    case kestrom::Fault::nul_byte:
      return kNulByte;
    case kestrom::Fault::utf16_text:
      return kUtf16;
    case kestrom::Fault::line_too_long:
      return kLineTooLong;
    case kestrom::Fault::not_cipher:
      return kNotCipher;
  }
  if (windows_lines && !decrypting && text_in.cut_short()) {
    refused_line = outcome.converted_lines + (text_in.ended_mid_line() ? 0 : 1);
    return kCtrlZ;
  }
  return kDone;
}

extern "C" EMSCRIPTEN_KEEPALIVE double kestrom_refused_line() {
  return static_cast<double>(refused_line);
}
