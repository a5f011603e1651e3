// The cipher line format: a text line packed into 16-bit values (first byte high), transformed,
// and written as groups of eight upper-case hexadecimal digits, one group per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom {

// The longest text line the programs convert; its cipher line has 8 * 2^23 characters.
inline constexpr std::size_t kMaxTextLine = std::size_t{1} << 24;
// The longest cipher line: 2^23 groups and up to 7 ignored characters after them.
inline constexpr std::size_t kMaxCipherLine = 8 * (kMaxTextLine / 2) + 7;

class LineCodec {
 public:
  // Appends the cipher line of `text` and an LF to `cipher`. The empty line gives "00000000".
  // @pre text.size() <= kMaxTextLine
  void encodeline(std::string_view text, std::string& cipher);

  // Appends the text line of `cipher` and an LF to `text`, and returns true; returns false and
  // appends nothing when `cipher` is not a line that encodeline writes. Only the first
  // 8 * (size / 8) characters count (a trailing CR is ignored), so lines of 0 to 7 characters
  // are empty text lines.
  // @pre cipher.size() <= kMaxCipherLine
  bool decodeline(std::string_view cipher, std::string& text);

 private:
  std::vector<std::int64_t> a_;
};

}  // namespace kestrom
