#include "kestrom/text_mode.hpp"

namespace kestrom {

namespace {
constexpr char kCtrlZ = 0x1A;
}

std::size_t TextModeSource::read(std::span<char> buf) {
  std::size_t out = 0;
  while (out == 0 && !buf.empty()) {
    if (pos_ == len_) {
      if (!ended_) {
        pos_ = 0;
        len_ = raw_.read(chunk_);
        ended_ = len_ == 0;
        continue;
      }
      if (!cr_pending_) return 0;
      cr_pending_ = false;
      buf[out++] = '\r';
      break;
    }
    while (pos_ < len_ && out < buf.size()) {
      const char ch = chunk_[pos_];
      if (cr_pending_) {
        cr_pending_ = false;
        if (ch != '\n') {
          buf[out++] = '\r';
          continue;
        }
      }
      if (ch == kCtrlZ) {
        cut_short_ = text_follows_ctrl_z();
        ended_ = true;
        pos_ = len_;
        break;
      }
      ++pos_;
      if (ch == '\r') {
        cr_pending_ = true;
      } else {
        buf[out++] = ch;
      }
    }
  }
  if (out > 0) mid_line_ = buf[out - 1] != '\n';
  return out;
}

bool TextModeSource::text_follows_ctrl_z() {
  for (++pos_;; pos_ = 0, len_ = raw_.read(chunk_)) {
    for (; pos_ < len_; ++pos_) {
      if (chunk_[pos_] != '\r' && chunk_[pos_] != '\n') return true;
    }
    if (len_ == 0) return false;
  }
}

void TextModeSink::write(std::string_view bytes) {
  translated_.clear();
  translated_.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    if (ch == '\n') translated_.push_back('\r');
    translated_.push_back(ch);
  }
  raw_.write(translated_);
}

}  // namespace kestrom
