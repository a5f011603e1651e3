// Splits a byte stream into lines at LF, in large blocks, holding only the current line: the
// plain path's splitter, one line at a time and a line of any length in parts. (The decoding
// threads cut blocks of many lines instead: line_blocks.hpp.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrom/buffer.hpp"
#include "kestrom/io.hpp"

namespace kestrom {

enum class LineStatus { line, end, too_long };

class LineReader {
 public:
  // @param max_line the longest line, in bytes without its LF, that getstring returns
  LineReader(ByteSource& source, std::size_t max_line);

  // Reads the next line into `line`, without its LF; every other byte (CR, 0, Ctrl-Z) is kept.
  // A last line without LF counts as a line. `line` stays valid until the next call.
  // too_long: the next line exceeds max_line, and `line` holds what was read of it (more than
  // max_line bytes); the reader is then finished.
  LineStatus getstring(std::string_view& line);

  // As getstring, but a line longer than the reader holds comes in parts, in order: `complete`
  // is false for each part but the last. too_long comes as soon as the parts exceed max_line.
  LineStatus getpart(std::string_view& part, bool& complete);

  // The number of the line getstring last returned or refused, counting from 1.
  std::uint64_t line_number() const { return line_number_; }

 private:
  void refill();

  ByteSource& source_;
  std::size_t max_line_;
  Buffer buf_;             // the bytes read and kept
  std::size_t begin_ = 0;  // start of the bytes not yet returned
  std::size_t scan_ = 0;   // [begin_, scan_) is known to hold no LF
  bool at_end_ = false;
  std::uint64_t line_number_ = 0;
  std::size_t parts_size_ = 0;  // of the line whose parts getpart is giving
  bool in_parts_ = false;
};

}  // namespace kestrom
