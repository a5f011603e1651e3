// Whole-file conversions on one thread: lines read in order, converted and written to one buffer.
#include "kestrom/convert.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode_step.hpp"
#include "kestrom/cipher.hpp"
#include "kestrom/find_byte.hpp"
#include "kestrom/line_reader.hpp"
#include "kestrom/threads.hpp"
#include "line_blocks.hpp"

namespace kestrom {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 18;
constexpr std::size_t kFirstSize = std::size_t{1} << 16;

// Output lines are written in place into one buffer, which goes to the sink in large writes.
class OutputBuffer {
 public:
  // @param finish_lines completes the lines written into the buffer but not yet filled in
  OutputBuffer(LineSink sink, std::function<void()> finish_lines)
      : sink_(sink), finish_lines_(std::move(finish_lines)), bytes_(kFirstSize) {}
  // Room for `size` bytes at the end of the buffer.
  char* claim(std::size_t size) {
    if (used_ + size > bytes_.size()) {
      // Small outputs keep a small buffer; large ones grow it to twice the flush size.
      if (bytes_.size() < 2 * kFlushSize) {
        finish_lines_();  // they point into the buffer, which may move
        bytes_.resize(std::max(2 * bytes_.size(), used_ + size));
      } else {
        flush();
        if (size > bytes_.size()) bytes_.resize(size);  // nothing in it now
      }
    }
    return bytes_.data() + used_;
  }
  void advance(std::size_t size) {
    used_ += size;
    if (used_ >= kFlushSize) flush();
  }
  std::string_view line_end() const { return sink_.line_end(); }
  // Bytes of any length, in pieces of at most the flush size.
  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kFlushSize);
      std::memcpy(claim(n), bytes.data(), n);
      advance(n);
      bytes.remove_prefix(n);
    }
  }
  void flush() {
    finish_lines_();
    if (used_ > 0) sink_.write(std::string_view(bytes_.data(), used_));
    used_ = 0;
  }

 private:
  LineSink sink_;
  std::function<void()> finish_lines_;
  std::vector<char> bytes_;
  std::size_t used_ = 0;
};

constexpr std::size_t kGroupsPerPiece = kFlushSize / 16;

// A cipher line too long to hold whole goes out a piece at a time.
void write_long_cipher_line(LineCodec& codec, std::string_view line, OutputBuffer& out) {
  const std::size_t groups = codec.transform_line(line);
  for (std::size_t first = 0; first < groups; first += kGroupsPerPiece) {
    const std::size_t count = std::min(kGroupsPerPiece, groups - first);
    codec.format_groups(first, count, out.claim(8 * count));
    out.advance(8 * count);
  }
  out.write(out.line_end());
}

// What the conversion comes to where the reader has no line to give: the end, or a refused line.
std::optional<Outcome> finished(LineStatus status, const LineReader& reader, OutputBuffer& out) {
  switch (status) {
    case LineStatus::end:
      out.flush();
      return Outcome::done(reader.line_number());
    case LineStatus::too_long:
      return Outcome::refused(Fault::line_too_long, reader.line_number());
    case LineStatus::line:
      break;
  }
  return std::nullopt;
}

// What makes a line no text: a byte 0, which is said to be UTF-16's where the text starts with
// that encoding's byte-order mark (FF FE or FE FF).
class TextCheck {
 public:
  Fault fault_of(std::string_view line, std::uint64_t number) {
    if (number == 1) utf16_ = line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF");
    if (!find_byte(line.data(), 0, line.size())) return Fault::none;
    return utf16_ ? Fault::utf16_text : Fault::nul_byte;
  }

 private:
  bool utf16_ = false;
};

void encode_line(LineCodec& codec, std::string_view line, OutputBuffer& out) {
  const std::size_t size = LineCodec::cipher_size(line.size()) + codec.extra_line_end();
  if (size > kFlushSize) {
    write_long_cipher_line(codec, line, out);
  } else {
    codec.encodeline_batched(line, out.claim(size));
    out.advance(size);
  }
}

}  // namespace

Outcome encrypt(ByteSource& text, ByteSink& cipher, const kernels::Set* kernels, unsigned threads) {
  LineCodec codec(kernels);
  codec.set_threads(threads);
  const LineSink lines(cipher);
  codec.set_crlf(lines.crlf());  // Windows text, its line ends written with the lines
  LineReader reader(text, kMaxTextLine);
  OutputBuffer out(lines, [&] { codec.flush(); });
  TextCheck check;
  std::string_view line;
  for (;;) {
    const LineStatus status = reader.getstring(line);
    // A line over the cap that is no text at all says that first (/dev/zero is no text).
    const Fault fault =
        status == LineStatus::end ? Fault::none : check.fault_of(line, reader.line_number());
    if (fault != Fault::none) return Outcome::refused(fault, reader.line_number());
    if (const auto outcome = finished(status, reader, out)) return *outcome;
    encode_line(codec, line, out);
  }
}

// Blocks of whole lines, decoded in place, short lines eight at a time; a line too long for a
// block is decoded in parts as it is read.
Outcome decrypt(ByteSource& cipher, ByteSink& text, const kernels::Set* kernels, unsigned threads) {
  LineCodec codec(kernels);
  codec.set_threads(threads);
  LineSink out_lines(text);
  codec.set_crlf(out_lines.crlf());  // Windows text, its line ends written with the lines
  internal::BlockReader reader(cipher, kDecodingBlock);
  Buffer block, out;
  const auto write_out = [&] {
    if (out.size() > 0) out_lines.write(out.view());
    out.resize_down(0);
  };
  std::uint64_t lines = 0;
  for (;;) {
    if (!reader.next(block)) {
      if (!reader.long_line()) break;
      write_out();
      internal::LineInParts line(codec);
      std::string_view part;
      bool complete = false;
      while (!complete) {
        reader.long_line_part(part, complete);
        if (const Fault fault = line.take(part, complete, out_lines); fault != Fault::none) {
          return Outcome::refused(fault, lines + 1);
        }
      }
      ++lines;
      continue;
    }
    const LineCodec::Taken taken = codec.decode_lines(block.view(), out);
    if (taken.refused) return Outcome::refused(Fault::not_cipher, lines + taken.lines + 1);
    lines += taken.lines;
    if (out.size() >= kFlushSize) write_out();
  }
  write_out();
  return Outcome::done(lines);
}

}  // namespace kestrom
