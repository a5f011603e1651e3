// Cipher cut into blocks of whole lines, in order from a stream or by ranges of a file.
#include "line_blocks.hpp"

#include <algorithm>
#include <utility>

#include "kestrom/find_byte.hpp"

namespace kestrom::internal {

bool BlockReader::next(Buffer& block) {
  if (long_line_ || (at_end_ && rest_.size() == 0)) return false;
  block.assign(rest_.view());
  rest_.resize_down(0);
  std::size_t line_start = 0;  // of the line still being read: after the last LF
  std::size_t scanned = 0;
  for (;;) {
    // The last LF of what came in since the last look: found from the end, a line away.
    const char* bytes = block.data();
    for (std::size_t i = block.size(); i > scanned; --i) {
      if (bytes[i - 1] == '\n') {
        line_start = i;
        break;
      }
    }
    scanned = block.size();
    if (line_start > 0 && block.size() >= block_) {
      rest_.assign(block.view().substr(line_start));
      block.resize_down(line_start);
      return true;
    }
    if (at_end_) return block.size() > 0;
    if (block.size() - line_start > kLongLineBlocks * block_) {
      long_line_ = true;
      rest_.assign(block.view().substr(line_start));
      block.resize_down(line_start);
      return block.size() > 0;
    }
    const std::size_t got =
        source_.read(block.room(std::max(block_ - std::min(block_, block.size()), block_ / 4)));
    block.grow(got);
    at_end_ = got == 0;
  }
}

void BlockReader::long_line_part(std::string_view& part, bool& complete) {
  if (rest_.size() == 0 && !at_end_) {
    const std::size_t got = source_.read(rest_.room(block_));
    rest_.grow(got);
    at_end_ = got == 0;
  }
  std::swap(part_, rest_);
  rest_.resize_down(0);
  const char* lf = find_byte(part_.data(), '\n', part_.size());
  complete = lf != nullptr || at_end_;
  if (lf != nullptr) {
    const std::size_t size = static_cast<std::size_t>(lf - part_.data());
    rest_.assign(part_.view().substr(size + 1));
    part_.resize_down(size);
  }
  if (complete) long_line_ = false;
  part = part_.view();
}

RangeLines read_range(ByteSource& source, std::uint64_t start, std::size_t block, Buffer& buffer) {
  RangeLines range;
  // The byte before the range says whether a line starts at its first byte.
  const std::size_t before = start == 0 ? 0 : 1;
  buffer.resize_down(0);
  buffer.grow(source.read_at(start - before, buffer.room(before + block)));
  const char* data = buffer.data();
  std::size_t first = before;
  if (buffer.size() <= before) {
    range.past_end = true;
  } else if (before == 1 && data[0] != '\n') {
    const char* lf = find_byte(data + 1, '\n', buffer.size() - 1);
    first = lf ? static_cast<std::size_t>(lf - data) + 1 : buffer.size();
  }
  const std::size_t range_end = before + block;
  std::size_t end = std::min(buffer.size(), range_end);
  if (!range.past_end && first < end && data[end - 1] != '\n' && buffer.size() == range_end) {
    // The last line goes on past the range: read on to its end.
    std::size_t last_start = end;
    while (last_start > first && data[last_start - 1] != '\n') --last_start;
    std::size_t scanned = end;
    bool at_end = false;
    for (;;) {
      data = buffer.data();
      if (const char* lf = find_byte(data + scanned, '\n', buffer.size() - scanned)) {
        end = static_cast<std::size_t>(lf - data) + 1;
        break;
      }
      scanned = buffer.size();
      if (at_end) {
        end = scanned;
        break;
      }
      if (scanned - last_start > kLongLineBlocks * block) {
        range.long_line_at = start - before + last_start;
        range.long_line_head = buffer.view().substr(last_start);
        end = last_start;
        break;
      }
      const std::size_t more = block / 4;
      const std::size_t got = source.read_at(start - before + scanned, buffer.room(more));
      buffer.grow(got);
      at_end = got < more;
    }
  }
  if (first < end) range.lines = buffer.view().substr(first, end - first);
  range.at = start - before + first;
  return range;
}

std::optional<CtrlZ> cut_at_ctrl_z(RangeLines& range) {
  // The long line's head follows the lines in the buffer: one run of bytes.
  const std::string_view lines = range.lines;
  const char* data = lines.empty() ? range.long_line_head.data() : lines.data();
  const char* z = find_byte(data, kCtrlZ, lines.size() + range.long_line_head.size());
  if (z == nullptr) return std::nullopt;
  const auto at = static_cast<std::size_t>(z - data);
  range.lines = std::string_view(data, at);
  range.long_line_at.reset();
  range.long_line_head = {};
  return CtrlZ{range.at + at, at > 0 && data[at - 1] != '\n'};
}

void LineAtOffset::operator()(std::string_view& part, bool& complete) {
  chunk_.resize_down(0);
  const std::size_t got = source_.read_at(offset_, chunk_.room(block_));
  chunk_.grow(got);
  const char* data = chunk_.data();
  const char* lf = find_byte(data, '\n', got);
  std::size_t size = lf ? static_cast<std::size_t>(lf - data) : got;
  complete = lf != nullptr || got < block_;
  if (text_mode_) {
    if (const char* z = find_byte(data, kCtrlZ, size)) {
      size = static_cast<std::size_t>(z - data);
      complete = true;
      ctrl_z_at_ = offset_ + size;
    } else if (size > 0 && data[size - 1] == '\r' && (lf != nullptr || !complete)) {
      // The CR of a CR LF is dropped; one that ends the part waits for the next, with the byte
      // that decides it. A CR at the very end stays.
      --size;
    }
  }
  offset_ += size;  // where the next part starts, if this one is not the last
  part = chunk_.view().substr(0, size);
}

}  // namespace kestrom::internal
