// The core for the page: a conversion over a source and a sink that call back into JavaScript,
// which reads the dropped file ahead and hands the output's parts on, waiting where it must.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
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
EM_JS(int, js_write, (const char* bytes, int size),
      { return Module.kestromWrite(bytes, size) ? 1 : 0; });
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

// A UTF-8 byte-order mark before a cipher, as Notepad saves one, is no part of it.
class WithoutUtf8Mark final : public kestrom::ByteSource {
 public:
  explicit WithoutUtf8Mark(kestrom::ByteSource& raw) : raw_(raw) {}
  std::size_t read(std::span<char> buf) override {
    if (!head_checked_) skip_mark();
    if (held_ < head_.size()) {
      const std::size_t n = std::min(buf.size(), head_.size() - held_);
      std::copy_n(head_.data() + held_, n, buf.data());
      held_ += n;
      return n;
    }
    return raw_.read(buf);
  }

 private:
  void skip_mark() {
    head_checked_ = true;
    char bytes[3];
    std::size_t got = 0;
    while (got < 3) {
      const std::size_t n = raw_.read(std::span<char>(bytes + got, 3 - got));
      if (n == 0) break;
      got += n;
    }
    if (got == 3 && std::string_view(bytes, 3) == "\xEF\xBB\xBF") got = 0;
    head_.assign(bytes, got);
  }

  kestrom::ByteSource& raw_;
  bool head_checked_ = false;
  std::string head_;
  std::size_t held_ = 0;
};

// What the last conversion came to, for kestrom_refused_line.
std::uint64_t refused_line = 0;

}  // namespace

// Converts the whole input: encrypts it, or with `decrypting` decrypts it. With `windows_lines`
// both files are in Windows text mode, as the Windows programs read and write them (CR LF, and a
// Ctrl-Z that ends the input); without, their bytes are as they are, as on Linux.
// @return 0, a kestrom::Fault's value, or kestrom::kFaultCount for a Ctrl-Z before more text
extern "C" EMSCRIPTEN_KEEPALIVE int kestrom_convert(int decrypting, int windows_lines) {
  JsSource source;
  JsSink sink;
  WithoutUtf8Mark cipher(source);
  kestrom::ByteSource& raw_in = decrypting ? static_cast<kestrom::ByteSource&>(cipher) : source;
  kestrom::TextModeSource text_in(raw_in);
  kestrom::TextModeSink text_out(sink);
  kestrom::ByteSource& in = windows_lines ? static_cast<kestrom::ByteSource&>(text_in) : raw_in;
  kestrom::ByteSink& out = windows_lines ? static_cast<kestrom::ByteSink&>(text_out) : sink;
  const kestrom::Outcome outcome =
      decrypting ? kestrom::decrypt(in, out) : kestrom::encrypt(in, out);
  refused_line = outcome.refused_line;
  if (outcome.fault != kestrom::Fault::none) return static_cast<int>(outcome.fault);
  if (windows_lines && text_in.cut_short()) {
    refused_line = outcome.converted_lines + (text_in.ended_mid_line() ? 0 : 1);
    return kestrom::kFaultCount;
  }
  return 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE double kestrom_refused_line() {
  return static_cast<double>(refused_line);
}
