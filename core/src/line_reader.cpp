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
    : source_(source), max_line_(max_line), buf_(kFirstSize) {}

LineStatus LineReader::getstring(std::string_view& line) {
  for (;;) {
    const char* data = buf_.data();
    if (const void* lf = find_byte(data + scan_, '\n', end_ - scan_)) {
      const std::size_t stop = static_cast<const char*>(lf) - data;
      line = std::string_view(data + begin_, stop - begin_);
      begin_ = scan_ = stop + 1;
      ++line_number_;
      return line.size() > max_line_ ? LineStatus::too_long : LineStatus::line;
    }
    scan_ = end_;
    if (end_ - begin_ > max_line_) {
      ++line_number_;
      return LineStatus::too_long;
    }
    if (at_end_) {
      if (begin_ == end_) return LineStatus::end;
      line = std::string_view(data + begin_, end_ - begin_);
      begin_ = scan_ = end_;
      ++line_number_;
      return LineStatus::line;
    }
    refill();
  }
}

LineStatus LineReader::getpart(std::string_view& part, bool& complete) {
  for (;;) {
    const char* data = buf_.data();
    const void* lf = find_byte(data + scan_, '\n', end_ - scan_);
    const bool ends = lf != nullptr || at_end_;
    // A line held whole, or a part: what the buffer holds once it is half full.
    if (ends || end_ - begin_ >= kReadSize / 2) {
      if (!ends) {
        scan_ = end_;
      } else if (begin_ == end_ && !in_parts_ && lf == nullptr) {
        return LineStatus::end;
      }
      const std::size_t stop = lf ? static_cast<const char*>(lf) - data : end_;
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
    scan_ = end_;
    refill();
  }
}

void LineReader::refill() {
  const std::size_t want = std::min(buf_.size(), kReadSize) / 2;
  if (buf_.size() - end_ < want) {
    // Keep only the unfinished line; grow when it alone fills the buffer, up to what the
    // longest line needs (the longest line takes no more than its own size and one read).
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scan_ -= begin_;
    begin_ = 0;
    if (buf_.size() - end_ < want) {
      buf_.resize(std::min(buf_.size() * 2, std::max(max_line_ + kReadSize, buf_.size())));
    }
  }
  const std::size_t room = buf_.size() - end_;
  const std::size_t got = source_.read(std::span<char>(buf_).subspan(end_));
  end_ += got;
  at_end_ = got == 0;
  if (got == room && buf_.size() < kReadSize) buf_.resize(buf_.size() * 2);
}

}  // namespace kestrom
