// The byte streams the core reads from and writes to; files, pipes and memory all fit behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrom {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills a prefix of buf and returns its length; 0 only at the end of the input.
  // Throws on a read error.
  virtual std::size_t read(std::span<char> buf) = 0;

  // Whether read_at may be used: a file that can be read at any offset, from any thread at once,
  // without moving where read() goes on.
  virtual bool readable_anywhere() const { return false; }
  // Fills buf with the bytes from `offset` bytes after where reading began and returns how many
  // it read: fewer than buf's size only at the end of the input. Throws on a read error.
  // @pre readable_anywhere()
  virtual std::size_t read_at(std::uint64_t offset, std::span<char> buf);

  // Whether read_at gives Windows text as it lies on disk, while read() gives it translated
  // (text_mode.hpp). Whoever reads it anywhere then drops the CR of each CR LF itself, stops at
  // the first Ctrl-Z and tells ended_at_ctrl_z() where that was.
  virtual bool text_mode() const { return false; }
  // The text read anywhere ended at a Ctrl-Z `offset` bytes in; `mid_line`: inside a line.
  virtual void ended_at_ctrl_z(std::uint64_t /*offset*/, bool /*mid_line*/) {}
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of bytes or throws.
  virtual void write(std::string_view bytes) = 0;

  // Whether write() turns each LF into CR LF (Windows text, text_mode.hpp). Such a sink also
  // takes text whose lines end in CR LF already, as it is: a writer that ends its lines itself
  // saves the pass over every byte. A writer uses one of the two throughout.
  virtual bool text_mode() const { return false; }
  virtual void write_translated(std::string_view bytes) { write(bytes); }
};

// The sink for a writer of lines: where the sink is in text mode, the lines end in CR LF and go
// to it as they are.
class LineSink {
 public:
  explicit LineSink(ByteSink& sink) : sink_(sink), crlf_(sink.text_mode()) {}
  bool crlf() const { return crlf_; }
  std::string_view line_end() const { return crlf_ ? "\r\n" : "\n"; }
  void write(std::string_view bytes) {
    if (crlf_) {
      sink_.write_translated(bytes);
    } else {
      sink_.write(bytes);
    }
  }

 private:
  ByteSink& sink_;
  bool crlf_;
};

// Serves a buffer in pieces of at most `piece` bytes, so tests can cut input anywhere; read
// anywhere too when asked to be, as a file is.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t piece = std::string_view::npos,
                        bool anywhere = false)
      : bytes_(bytes), rest_(bytes), piece_(piece), anywhere_(anywhere) {}
  std::size_t read(std::span<char> buf) override;
  bool readable_anywhere() const override { return anywhere_; }
  std::size_t read_at(std::uint64_t offset, std::span<char> buf) override;

 private:
  std::string_view bytes_;
  std::string_view rest_;
  std::size_t piece_;
  bool anywhere_;
};

class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kestrom
