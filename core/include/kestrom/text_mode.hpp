// Windows text mode, as its C runtime has it: CR LF reads as LF, a Ctrl-Z byte ends the input,
// and LF is written as CR LF. The Windows file layer puts these over its raw handles.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "kestrom/io.hpp"

namespace kestrom {

class TextModeSource final : public ByteSource {
 public:
  explicit TextModeSource(ByteSource& raw) : raw_(raw) {}
  std::size_t read(std::span<char> buf) override;

 private:
  ByteSource& raw_;
  std::array<char, 1 << 16> chunk_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool cr_pending_ = false;  // a CR ended the last chunk; the next byte decides its fate
  bool ended_ = false;
};

class TextModeSink final : public ByteSink {
 public:
  explicit TextModeSink(ByteSink& raw) : raw_(raw) {}
  void write(std::string_view bytes) override;

 private:
  ByteSink& raw_;
  std::string translated_;
};

}  // namespace kestrom
