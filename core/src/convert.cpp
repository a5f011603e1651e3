#include "kestrom/convert.hpp"

#include <cstring>
#include <string>
#include <string_view>

#include "kestrom/cipher.hpp"
#include "kestrom/line_reader.hpp"

namespace kestrom {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

// Collects output lines and hands them to the sink in large writes.
class OutputBuffer {
 public:
  explicit OutputBuffer(ByteSink& sink) : sink_(sink) { bytes_.reserve(2 * kFlushSize); }
  std::string& bytes() { return bytes_; }
  void line_done() {
    if (bytes_.size() >= kFlushSize) flush();
  }
  void flush() {
    sink_.write(bytes_);
    bytes_.clear();
  }

 private:
  ByteSink& sink_;
  std::string bytes_;
};

template <typename ConvertLine>
Outcome convert_lines(ByteSource& source, ByteSink& sink, std::size_t max_line,
                      ConvertLine convert_line) {
  LineReader reader(source, max_line);
  OutputBuffer out(sink);
  std::string_view line;
  for (;;) {
    switch (reader.getstring(line)) {
      case LineStatus::end:
        out.flush();
        return {};
      case LineStatus::too_long:
        return {Fault::line_too_long, reader.line_number()};
      case LineStatus::line:
        break;
    }
    if (const Fault fault = convert_line(line, out.bytes()); fault != Fault::none) {
      return {fault, reader.line_number()};
    }
    out.line_done();
  }
}

}  // namespace

Outcome encrypt(ByteSource& text, ByteSink& cipher) {
  LineCodec codec;
  return convert_lines(text, cipher, kMaxTextLine, [&](std::string_view line, std::string& out) {
    if (std::memchr(line.data(), 0, line.size())) return Fault::nul_byte;
    codec.encodeline(line, out);
    return Fault::none;
  });
}

Outcome decrypt(ByteSource& cipher, ByteSink& text) {
  LineCodec codec;
  return convert_lines(cipher, text, kMaxCipherLine, [&](std::string_view line, std::string& out) {
    return codec.decodeline(line, out) ? Fault::none : Fault::not_cipher;
  });
}

}  // namespace kestrom
