// The kernels in plain C++, for every processor: the reference the vector ones must match.
#include <array>

#include "kernels.hpp"

namespace kestrom::kernels {

// Each entry builds on a smaller one: the reversal of i >> 1, moved down one place, with the
// lowest bit of i put on top. For i = 3, t[1] = 0x8000 becomes 0x4000, and bit 15 makes it 0xC000.
// Entry 0 is already right, so the loop starts at 1.
constexpr std::array<std::uint16_t, 1 << 16> kReversed16 = [] {
  std::array<std::uint16_t, 1 << 16> t{};
  for (std::uint32_t i = 1; i < t.size(); ++i) {
    t[i] = static_cast<std::uint16_t>(t[i >> 1] >> 1 | (i & 1) << 15);
  }
  return t;
}();

namespace {

// (x, y) -> (x + y w, x - y w), lazily: x and the results in [0, 4P).
inline void butterfly(std::uint32_t& x, std::uint32_t& y, std::uint32_t w) {
  const std::uint32_t u = x >= 2 * P ? x - 2 * P : x;
  // y needs no reduction before the product, even when an earlier stage left it near 4P. With u
  // and t both below 2P, u + t stays below 4P, and the 2P added to u - t undoes any wrap below
  // zero.
  const std::uint32_t t = mont_mul(y, w);
  x = u + t;
  y = u - t + 2 * P;
}

// Takes values in bit-reversed order and leaves them in natural order, still in [0, 4P), so reduce
// or scale has to follow. Stage l pairs values 2^(l-1) apart: with L = 3, stage 1 joins neighbours
// using tables[2] and stage 3 joins values 4 apart using tables[0].
void stages(std::uint32_t* a, int L, const std::uint32_t* const* tables) {
  const std::size_t lim = std::size_t{1} << L;
  for (int l = 1; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* w = tables[L - l];
    for (std::size_t j = 0; j < lim; j += 2 * mid) {
      std::uint32_t* x = a + j;
      std::uint32_t* y = x + mid;
      for (std::size_t k = 0; k < mid; ++k) butterfly(x[k], y[k], w[k]);
    }
  }
}

void butterflies(std::uint32_t* x, std::uint32_t* y, const std::uint32_t* w, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) butterfly(x[k], y[k], w[k]);
}

void reduce(std::uint32_t* a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = a[i];
    // Two conditional subtractions suffice: the first brings [0, 4P) to [0, 2P), the second to [0,
    // P).
    v = v >= 2 * P ? v - 2 * P : v;
    a[i] = v >= P ? v - P : v;
  }
}

void scale(std::uint32_t* a, std::size_t n, std::uint32_t factor) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t v = mont_mul(a[i], factor);
    a[i] = v >= P ? v - P : v;
  }
}

std::uint32_t pair_at(const unsigned char* text, std::size_t i) {
  return std::uint32_t{text[2 * i]} << 8 | text[2 * i + 1];
}

// Writes only the slots the text reaches; the others keep what they held, so the caller must clear
// them beforehand if they are to count as zero. With L = 2, pair 1 lands in slot 2.
void pack_reversed(const unsigned char* text, std::size_t len, std::uint32_t* values, int L) {
  const std::size_t pairs = len / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    values[bit_reversed(static_cast<std::uint32_t>(i), L)] = pair_at(text, i);
  }
  // An odd last byte becomes the high half of its value, as if a zero byte followed it.
  if (len % 2 != 0) {
    values[bit_reversed(static_cast<std::uint32_t>(pairs), L)] = std::uint32_t{text[len - 1]} << 8;
  }
}

constexpr std::array<std::uint16_t, 256> kHexPairs = [] {
  std::array<std::uint16_t, 256> pairs{};
  constexpr char digits[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    // In memory order: the high digit first.
    pairs[b] = static_cast<std::uint16_t>(static_cast<unsigned char>(digits[b >> 4]) |
                                          static_cast<unsigned char>(digits[b & 15]) << 8);
  }
  return pairs;
}();

void format_hex(const std::uint32_t* values, std::size_t n, char* out) {
  for (std::size_t i = 0; i < n; ++i, out += 8) {
    const std::uint32_t v = values[i];
    for (int byte = 0; byte < 4; ++byte) {
      const std::uint16_t pair = kHexPairs[(v >> (24 - 8 * byte)) & 0xFF];
      // Taking the halves by shifts keeps the digit order the same whatever the processor's byte
      // order.
      out[2 * byte] = static_cast<char>(pair & 0xFF);
      out[2 * byte + 1] = static_cast<char>(pair >> 8);
    }
  }
}

// 0xFF marks a character that is no digit. Real digits are at most 15, so their upper four bits
// are clear and one or-ed byte can reveal a bad character among several.
constexpr std::array<std::uint8_t, 256> kHexDigits = [] {
  std::array<std::uint8_t, 256> digits{};
  for (auto& d : digits) d = 0xFF;
  for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) digits[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) digits[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return digits;
}();

// One group of 8 digits; false if it is not one below P.
inline bool parse_group(const char* hex, std::uint32_t& value) {
  std::uint32_t v = 0;
  std::uint8_t bad = 0;
  for (int d = 0; d < 8; ++d) {
    const std::uint8_t digit = kHexDigits[static_cast<unsigned char>(hex[d])];
    bad |= digit;
    v = v << 4 | (digit & 15);
  }
  value = v;
  return (bad & 0xF0) == 0 && v < P;
}

}  // namespace

// `hex` points at group 0, not at group `first`, because the group's index in the whole line also
// picks its slot. Stops at the first bad group, with the earlier ones already stored.
bool parse_hex_groups(const char* hex, std::size_t first, std::size_t count, int L,
                      std::uint32_t* values) {
  hex += 8 * first;
  for (std::size_t i = first; i < first + count; ++i, hex += 8) {
    std::uint32_t v;
    if (!parse_group(hex, v)) return false;
    values[bit_reversed(static_cast<std::uint32_t>(i), L)] = v;
  }
  return true;
}

// Keeps natural order and goes on after a bad group, so all n values are written even when the
// result is false.
bool parse_hex(const char* hex, std::size_t n, std::uint32_t* values) {
  bool good = true;
  for (std::size_t i = 0; i < n; ++i, hex += 8) good &= parse_group(hex, values[i]);
  return good;
}

void pack(const unsigned char* text, std::size_t len, std::uint32_t* values) {
  for (std::size_t i = 0; i < len / 2; ++i) values[i] = pair_at(text, i);
  if (len % 2 != 0) values[len / 2] = std::uint32_t{text[len - 1]} << 8;
}

namespace {

bool parse_hex_reversed(const char* hex, int L, std::uint32_t* values) {
  return parse_hex_groups(hex, 0, std::size_t{1} << L, L, values);
}

// All n pairs are written whatever the result. A value of 65536 would come out as two zero bytes,
// and its upper half, gathered in `high`, makes the result false.
bool unpack(const std::uint32_t* values, std::size_t n, char* out) {
  std::uint32_t high = 0;
  for (std::size_t i = 0; i < n; ++i) {
    high |= values[i] >> 16;
    out[2 * i] = static_cast<char>(values[i] >> 8);
    out[2 * i + 1] = static_cast<char>(values[i]);
  }
  return high == 0;
}

void pack8(const unsigned char* slots, int L, std::uint32_t* v) {
  const std::size_t lim = std::size_t{1} << L;
  for (int lane = 0; lane < 8; ++lane) {
    const unsigned char* text = slots + 2 * lim * static_cast<std::size_t>(lane);
    for (std::size_t i = 0; i < lim; ++i)
      v[8 * bit_reversed(static_cast<std::uint32_t>(i), L) + lane] = pair_at(text, i);
  }
}

void stages8(std::uint32_t* v, int L, const std::uint32_t* const* tables) {
  const std::size_t lim = std::size_t{1} << L;
  for (int l = 1; l <= L; ++l) {
    const std::size_t mid = std::size_t{1} << (l - 1);
    const std::uint32_t* w = tables[L - l];
    for (std::size_t j = 0; j < lim; j += 2 * mid) {
      for (std::size_t k = 0; k < mid; ++k) {
        std::uint32_t* x = v + 8 * (j + k);
        std::uint32_t* y = x + 8 * mid;
        for (int lane = 0; lane < 8; ++lane) butterfly(x[lane], y[lane], w[k]);
      }
    }
  }
  // Unlike stages, this finishes the reduction to [0, P) itself; format_hex8 and unpack8 use the
  // values as they are.
  reduce(v, 8 * lim);
}

void format_hex8(const std::uint32_t* v, int L, char* const* outs, int count) {
  const std::size_t lim = std::size_t{1} << L;
  for (std::size_t p = 0; p < lim; ++p) {
    for (int lane = 0; lane < count; ++lane) format_hex(v + 8 * p + lane, 1, outs[lane] + 8 * p);
  }
}

unsigned parse_hex8(const char* const* hex, int L, int count, std::uint32_t* v) {
  const std::size_t lim = std::size_t{1} << L;
  unsigned good = 0;
  for (int lane = 0; lane < 8; ++lane) {
    bool ok = lane < count;
    for (std::size_t i = 0; i < lim; ++i) {
      std::uint32_t value = 0;
      // Once a lane has failed, its text is not read again and its remaining values become 0.
      // Lanes from `count` on start out failed, so their pointers are never touched.
      ok = ok && parse_hex(hex[lane] + 8 * i, 1, &value);
      v[8 * bit_reversed(static_cast<std::uint32_t>(i), L) + lane] = ok ? value : 0;
    }
    if (ok) good |= 1u << lane;
  }
  return good;
}

// Bit j of the result is set if every value of line j fits in 16 bits. Bytes are written for
// failed lines too, so the caller must check the bit before using them.
unsigned unpack8(const std::uint32_t* v, int L, char* const* outs, int count) {
  const std::size_t lim = std::size_t{1} << L;
  unsigned good = 0;
  for (int lane = 0; lane < count; ++lane) {
    std::uint32_t high = 0;
    for (std::size_t p = 0; p < lim; ++p) {
      const std::uint32_t value = v[8 * p + lane];
      high |= value >> 16;
      outs[lane][2 * p] = static_cast<char>(value >> 8);
      outs[lane][2 * p + 1] = static_cast<char>(value);
    }
    if (high == 0) good |= 1u << lane;
  }
  return good;
}

constexpr Set kPortable{
    .stages = stages,
    .butterflies = butterflies,
    .reduce = reduce,
    .scale = scale,
    .pack_reversed = pack_reversed,
    .format_hex = format_hex,
    .parse_hex_reversed = parse_hex_reversed,
    .unpack = unpack,
    .pack8 = pack8,
    .stages8 = stages8,
    .format_hex8 = format_hex8,
    .parse_hex8 = parse_hex8,
    .unpack8 = unpack8,
    .name = "portable",
};

}  // namespace

const Set& portable() {
  return kPortable;
}

// The choice is made once, on the first call, and later calls return the same set.
const Set& best() {
  static const Set& chosen = vectors() ? *vectors() : portable();
  return chosen;
}

}  // namespace kestrom::kernels
