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

void LineReader::refill() {
  const std::size_t want = std::min(buf_.size(), kReadSize) / 2;
  if (buf_.size() - end_ < want) {
    // Keep only the unfinished line; grow when it alone fills the buffer.
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    scan_ -= begin_;
    begin_ = 0;
    if (buf_.size() - end_ < want) buf_.resize(buf_.size() * 2);
  }
  const std::size_t room = buf_.size() - end_;
  const std::size_t got = source_.read(std::span<char>(buf_).subspan(end_));
  end_ += got;
  at_end_ = got == 0;
  if (got == room && buf_.size() < kReadSize) buf_.resize(buf_.size() * 2);
}

}  // namespace kestrom
