#include "kestrom/cipher.hpp"

#include <algorithm>
#include <span>

#include "kestrom/ntt.hpp"

namespace kestrom {

namespace {

constexpr int kGroupDigits = 8;

int hex_digit(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// @return the group's value, or -1 when it holds a character that is no hexadecimal digit
std::int64_t parse_group(std::string_view group) {
  std::int64_t value = 0;
  for (unsigned char ch : group) {
    const int digit = hex_digit(ch);
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

void append_group(std::int64_t value, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char group[kGroupDigits];
  for (int i = kGroupDigits - 1; i >= 0; --i, value >>= 4) group[i] = kDigits[value & 15];
  out.append(group, kGroupDigits);
}

// A line that encodeline wrote unpacks to its bytes, then nothing but 0 bytes.
bool append_unpacked(std::span<const std::int64_t> values, std::string& text) {
  bool ended = false;
  for (const std::int64_t value : values) {
    if (value > 0xFFFF) return false;
    for (const auto byte : {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}) {
      if (byte == 0) {
        ended = true;
      } else if (ended) {
        return false;
      } else {
        text.push_back(byte);
      }
    }
  }
  return true;
}

bool is_power_of_two(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

void LineCodec::encodeline(std::string_view text, std::string& cipher) {
  const std::size_t pairs = (text.size() + 1) / 2;
  const std::size_t lim = std::size_t{1} << transform_log(static_cast<std::int64_t>(pairs));
  if (a_.size() < lim) a_.resize(lim);
  std::fill_n(a_.begin(), lim, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    a_[i / 2] |= (i % 2 == 0) ? std::int64_t{byte} << 8 : std::int64_t{byte};
  }
  NTT(a_, static_cast<std::int64_t>(pairs), 1);
  cipher.reserve(cipher.size() + lim * kGroupDigits + 1);
  for (std::size_t i = 0; i < lim; ++i) append_group(a_[i], cipher);
  cipher.push_back('\n');
}

bool LineCodec::decodeline(std::string_view cipher, std::string& text) {
  const std::size_t n = cipher.size() / kGroupDigits;
  if (n == 0) {
    text.push_back('\n');
    return true;
  }
  if (!is_power_of_two(n)) return false;
  if (a_.size() < n) a_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t value = parse_group(cipher.substr(i * kGroupDigits, kGroupDigits));
    if (value < 0 || value >= MOD) return false;
    a_[i] = value;
  }
  NTT(a_, static_cast<std::int64_t>(n), -1);

  const std::size_t start = text.size();
  if (!append_unpacked(std::span(a_).first(n), text)) {
    text.resize(start);
    return false;
  }
  text.push_back('\n');
  return true;
}

}  // namespace kestrom
