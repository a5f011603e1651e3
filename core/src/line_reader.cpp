// Lines cut from a byte stream at LF, read in large blocks; long lines given whole or in parts.
#include "kestrom/line_reader.hpp"

#include "kestrom/find_byte.hpp"

#include <algorithm>
#include <cstring>

namespace kestrom {

namespace {
// Small inputs get a small buffer; a stream that keeps filling it gets up to kReadSize.
constexpr std::size_t kFirstSize = std::size_t{1} << 16;
constexpr std::size_t kReadSize = std::size_t{1} << 20;
}  // namespace

LineReader::LineReader(ByteSource& source, std::size_t max_line)
    : source_(source), max_line_(max_line) {
  buf_.reserve(kFirstSize);
}

LineStatus LineReader::getstring(std::string_view& line) {
  for (;;) {
    const char* data = buf_.data();
    if (const void* lf = find_byte(data + scan_, '\n', buf_.size() - scan_)) {
      const std::size_t stop = static_cast<const char*>(lf) - data;
      line = std::string_view(data + begin_, stop - begin_);
      begin_ = scan_ = stop + 1;
      ++line_number_;
      return line.size() > max_line_ ? LineStatus::too_long : LineStatus::line;
    }
    scan_ = buf_.size();
    if (buf_.size() - begin_ > max_line_) {
      line = std::string_view(data + begin_, buf_.size() - begin_);
      ++line_number_;
      return LineStatus::too_long;
    }
    if (at_end_) {
      if (begin_ == buf_.size()) return LineStatus::end;
      line = std::string_view(data + begin_, buf_.size() - begin_);
      begin_ = scan_ = buf_.size();
      ++line_number_;
      return LineStatus::line;
    }
    refill();
  }
}

LineStatus LineReader::getpart(std::string_view& part, bool& complete) {
  for (;;) {
    const char* data = buf_.data();
    const void* lf = find_byte(data + scan_, '\n', buf_.size() - scan_);
    const bool ends = lf != nullptr || at_end_;
    // A line held whole, or a part: what the buffer holds once it is half full.
    if (ends || buf_.size() - begin_ >= kReadSize / 2) {
      if (!ends) {
        scan_ = buf_.size();
      } else if (begin_ == buf_.size() && !in_parts_ && lf == nullptr) {
        return LineStatus::end;
      }
      const std::size_t stop = lf ? static_cast<const char*>(lf) - data : buf_.size();
      part = std::string_view(data + begin_, stop - begin_);
      begin_ = scan_ = lf ? stop + 1 : stop;
      if (!in_parts_) ++line_number_;
      parts_size_ += part.size();
      const bool too_long = parts_size_ > max_line_;
      in_parts_ = !ends;
      complete = ends;
      if (ends) parts_size_ = 0;
      return too_long ? LineStatus::too_long : LineStatus::line;
    }
    scan_ = buf_.size();
    refill();
  }
}

void LineReader::refill() {
  const std::size_t capacity = buf_.capacity();
  const std::size_t want = std::min(capacity, kReadSize) / 2;
  if (capacity - buf_.size() < want) {
    // Keep only the unfinished line; grow when it alone fills the buffer: past the usual size,
    // to what the longest line needs (its own size and one read), at once.
    std::memmove(buf_.data(), buf_.data() + begin_, buf_.size() - begin_);
    buf_.resize_down(buf_.size() - begin_);
    scan_ -= begin_;
    begin_ = 0;
    if (capacity - buf_.size() < want) {
      buf_.reserve(capacity < kReadSize ? 2 * capacity
                                        : std::max(max_line_ + kReadSize, 2 * capacity));
    }
  }
  const std::size_t room = buf_.capacity() - buf_.size();
  const std::size_t got = source_.read(buf_.room(room));
  buf_.grow(got);
  at_end_ = got == 0;
  if (got == room && buf_.capacity() < kReadSize) buf_.reserve(2 * buf_.capacity());
}

}  // namespace kestrom
