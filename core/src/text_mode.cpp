// Windows text mode over a byte source: CR LF read as LF, and a Ctrl-Z that ends the file.
#include "kestrom/text_mode.hpp"

#include "kestrom/find_byte.hpp"
#include "kestrom/move_bytes.hpp"

#include <algorithm>
#include <cstring>

namespace kestrom {

namespace {
constexpr char kCtrlZ = 0x1A;

// Whether bytes holds nothing but CRs and LFs: all that may follow a Ctrl-Z that ends the text.
bool only_line_ends(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') return false;
  }
  return true;
}
}  // namespace

void TextModeSource::refill() {
  pos_ = 0;
  len_ = raw_.read(chunk_);
  ended_ = len_ == 0;
  const void* z = find_byte(chunk_.data(), kCtrlZ, len_);
  ctrl_z_ = z ? static_cast<std::size_t>(static_cast<const char*>(z) - chunk_.data()) : len_;
}

// Whole runs between CRs are copied at once; only a CR needs a look at the byte after it.
std::size_t TextModeSource::read(std::span<char> buf) {
  std::size_t out = 0;
  while (out < buf.size()) {
    if (pos_ == len_) {
      if (ended_) {
        if (cr_pending_) {  // a CR at the very end stays
          cr_pending_ = false;
          buf[out++] = '\r';
        }
        break;
      }
      if (out > 0) break;  // what is there first; a read may block
      refill();
      continue;
    }
    if (cr_pending_) {
      cr_pending_ = false;
      if (chunk_[pos_] == '\n') {
        ++pos_;
        buf[out++] = '\n';
      } else {
        buf[out++] = '\r';
      }
      continue;
    }
    if (pos_ == ctrl_z_) {
      cut_short_ = text_follows_ctrl_z();
      ended_ = true;
      pos_ = len_ = ctrl_z_ = 0;
      continue;
    }
    const char* from = chunk_.data() + pos_;
    const std::size_t span = std::min(ctrl_z_ - pos_, buf.size() - out);
    const void* cr = find_byte(from, '\r', span);
    const std::size_t run =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - from) : span;
    move_bytes(buf.data() + out, from, run);
    out += run;
    pos_ += run;
    if (cr) {
      ++pos_;
      cr_pending_ = true;  // decided by the next byte, in this chunk or the next
    }
  }
  if (out > 0) mid_line_ = buf[out - 1] != '\n';
  return out;
}

bool TextModeSource::text_follows_ctrl_z() {
  if (!only_line_ends(chunk_.data() + pos_ + 1, len_ - pos_ - 1)) return true;
  while ((len_ = raw_.read(chunk_)) > 0) {
    if (!only_line_ends(chunk_.data(), len_)) return true;
  }
  return false;
}

void TextModeSource::ended_at_ctrl_z(std::uint64_t offset, bool mid_line) {
  mid_line_ = mid_line;
  for (std::uint64_t at = offset + 1; !cut_short_; at += len_) {
    len_ = raw_.read_at(at, chunk_);
    if (len_ == 0) break;
    cut_short_ = !only_line_ends(chunk_.data(), len_);
  }
  pos_ = len_ = 0;
  ended_ = true;
}

// Whole runs between LFs are copied at once.
void TextModeSink::write(std::string_view bytes) {
  translated_.resize(2 * bytes.size());
  char* out = translated_.data();
  while (!bytes.empty()) {
    const void* lf = find_byte(bytes.data(), '\n', bytes.size());
    const std::size_t run =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) : bytes.size();
    move_bytes(out, bytes.data(), run);
    out += run;
    bytes.remove_prefix(run);
    if (lf) {
      *out++ = '\r';
      *out++ = '\n';
      bytes.remove_prefix(1);
    }
  }
  raw_.write(
      std::string_view(translated_.data(), static_cast<std::size_t>(out - translated_.data())));
}

}  // namespace kestrom
