// Cipher cut into blocks of whole lines for the decoding threads. The plain path's LineReader
// gives one line at a time; the threads want many lines in one piece of memory, from a stream in
// order (BlockReader) or from a file read anywhere, where each thread reads its own range
// (read_range). A line too long for a block is decoded between the blocks, in parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kestrom/buffer.hpp"
#include "kestrom/io.hpp"

namespace kestrom::internal {

// A line longer than this many blocks is not put in one.
inline constexpr std::size_t kLongLineBlocks = 4;

// Reads blocks that end at a line end (or at the end of the input). A line too long for a block
// stops next(): `long_line` says so, long_line_part gives the line in parts, and next() goes on
// after it.
class BlockReader {
 public:
  BlockReader(ByteSource& source, std::size_t block) : source_(source), block_(block) {}

  // @return false at the end of the input, or at a long line
  bool next(Buffer& block);
  bool long_line() const { return long_line_; }
  // The next part of the long line, without its LF; `part` stays valid until the next call.
  void long_line_part(std::string_view& part, bool& complete);

 private:
  ByteSource& source_;
  std::size_t block_;
  Buffer rest_;
  Buffer part_;
  bool at_end_ = false;
  bool long_line_ = false;
};

// The lines that start in [start, start + block) of an input read anywhere, read into `buffer`:
// the last of them read to its end, past the range, unless it is too long for a block.
struct RangeLines {
  std::string_view lines;                     // in the buffer
  std::uint64_t at = 0;                       // where `lines` starts in the input
  bool past_end = false;                      // the range starts after the input's end
  std::optional<std::uint64_t> long_line_at;  // a line too long for a block, after `lines`
  std::string_view long_line_head;            // what the buffer holds of it, right after `lines`
};
RangeLines read_range(ByteSource& source, std::uint64_t start, std::size_t block, Buffer& buffer);

// Where Windows text read anywhere ends (ByteSource::text_mode).
struct CtrlZ {
  std::uint64_t offset;
  bool mid_line;  // after some of its line
};
inline constexpr char kCtrlZ = 0x1A;

// Cuts the range's lines at the first Ctrl-Z in them or in the head of the long line after
// them, which then becomes their last line.
std::optional<CtrlZ> cut_at_ctrl_z(RangeLines& range);

// The parts of the line that starts at `offset` of an input read anywhere, `block` bytes at a
// time, without its LF.
// Windows text (ByteSource::text_mode) loses the CR before its LF, and ends at a Ctrl-Z.
class LineAtOffset {
 public:
  LineAtOffset(ByteSource& source, std::uint64_t offset, std::size_t block)
      : source_(source), offset_(offset), block_(block), text_mode_(source.text_mode()) {}
  void operator()(std::string_view& part, bool& complete);
  // Where the line ended at a Ctrl-Z, once complete.
  std::optional<std::uint64_t> ctrl_z_at() const { return ctrl_z_at_; }

 private:
  ByteSource& source_;
  std::uint64_t offset_;
  std::size_t block_;
  bool text_mode_;
  std::optional<std::uint64_t> ctrl_z_at_;
  Buffer chunk_;
};

}  // namespace kestrom::internal
