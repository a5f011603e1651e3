// Bytes that grow without the zeroing a std::string or std::vector does: what is read into
// them is written once, and room not yet read into takes no memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace kestrom {

class Buffer {
 public:
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  void resize_down(std::size_t size) { size_ = size; }
  // Room for `capacity` bytes in all; the contents stay.
  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
#if __cpp_lib_smart_ptr_for_overwrite
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
#else
    std::unique_ptr<char[]> bytes(new char[capacity]);  // libc++ 14 (emscripten) lacks it
#endif
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  // Room for `more` bytes after the contents, which stay.
  std::span<char> room(std::size_t more) {
    if (size_ + more > capacity_) reserve(std::max(2 * capacity_, size_ + more));
    return {bytes_.get() + size_, more};
  }
  void grow(std::size_t filled) {
    size_ += filled;
  }
  void assign(std::string_view bytes) {
    size_ = 0;
    if (!bytes.empty()) std::memcpy(room(bytes.size()).data(), bytes.data(), bytes.size());
    size_ = bytes.size();
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kestrom
