// The byte streams the core reads from and writes to; files, pipes and memory all fit behind them.
#pragma once

#include <cstddef>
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
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of bytes or throws.
  virtual void write(std::string_view bytes) = 0;
};

// Serves a buffer in pieces of at most `piece` bytes, so tests can cut input anywhere.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t piece = std::string_view::npos)
      : rest_(bytes), piece_(piece) {}
  std::size_t read(std::span<char> buf) override;

 private:
  std::string_view rest_;
  std::size_t piece_;
};

class StringSink final : public ByteSink {
 public:
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kestrom
