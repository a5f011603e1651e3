// Windows text mode, as its C runtime has it: CR LF reads as LF, a Ctrl-Z byte ends the input,
// and LF is written as CR LF. The Windows file layer puts these over its raw handles.
//
// Ctrl-Z is the old end-of-file mark, so one followed by nothing but line ends is where the text
// ends. One followed by more text would lose that text without a word: the source then ends
// too, but says so (cut_short), for the caller to refuse the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kestrom/io.hpp"

namespace kestrom {

class TextModeSource final : public ByteSource {
 public:
  explicit TextModeSource(ByteSource& raw) : raw_(raw) {}
  std::size_t read(std::span<char> buf) override;
  // Read anywhere, the bytes are the raw source's, untranslated: see ByteSource::text_mode.
  bool readable_anywhere() const override { return raw_.readable_anywhere(); }
  std::size_t read_at(std::uint64_t offset, std::span<char> buf) override {
    return raw_.read_at(offset, buf);
  }
  bool text_mode() const override { return true; }
  // Looks for text after the Ctrl-Z, as read() would have, for cut_short().
  void ended_at_ctrl_z(std::uint64_t offset, bool mid_line) override;

  // After the end: a Ctrl-Z stood before more text, which was not read.
  bool cut_short() const { return cut_short_; }
  // The last byte read was not a line end: the Ctrl-Z stood inside a line.
  bool ended_mid_line() const { return mid_line_; }

 private:
  // Reads on past a Ctrl-Z at pos_ and tells whether anything but line ends follows.
  bool text_follows_ctrl_z();
  void refill();

  ByteSource& raw_;
  std::vector<char> chunk_ = std::vector<char>(std::size_t{1} << 20);
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::size_t ctrl_z_ = 0;   // where the chunk's first Ctrl-Z is, or len_
  bool cr_pending_ = false;  // a CR ended the last chunk; the next byte decides its fate
  bool ended_ = false;
  bool cut_short_ = false;
  bool mid_line_ = false;
};

class TextModeSink final : public ByteSink {
 public:
  explicit TextModeSink(ByteSink& raw) : raw_(raw) {}
  void write(std::string_view bytes) override;
  bool text_mode() const override { return true; }
  void write_translated(std::string_view bytes) override { raw_.write(bytes); }

 private:
  ByteSink& raw_;
  std::string translated_;
};

}  // namespace kestrom
