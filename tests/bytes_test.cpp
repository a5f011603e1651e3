// The byte helpers under the line loops: their short paths differ by length, so every length
// near the edges between them is tried.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "kestrom/find_byte.hpp"
#include "kestrom/move_bytes.hpp"

namespace kestrom {
namespace {

std::string numbered(std::size_t n) {
  std::string bytes(n, '\0');
  std::iota(bytes.begin(), bytes.end(), '\x01');
  return bytes;
}

// Every length up to past the inline steps, and around the largest copied in steps.
std::vector<std::size_t> sizes_to_move() {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n = 4080; n <= 4112; ++n) sizes.push_back(n);
  return sizes;
}

TEST(MoveBytes, IsMemmoveForEveryLengthAndOverlap) {
  for (const std::size_t n : sizes_to_move()) {
    // Moves down (as a line's text moves into place), up, and between separate ranges.
    for (std::size_t from = 0; from <= 2 * n + 1; from += n > 300 ? 37 : 1) {
      for (const std::size_t to : {std::size_t{0}, from / 2, from, from + 1, from + n / 2}) {
        std::string expected = numbered(4 * n + 4);
        std::string got = expected;
        std::memmove(expected.data() + to, expected.data() + from, n);
        move_bytes(got.data() + to, got.data() + from, n);
        ASSERT_EQ(got, expected) << n << " bytes from " << from << " to " << to;
      }
    }
  }
}

TEST(FindByte, FindsTheFirstAtEveryPlace) {
  for (std::size_t size = 0; size <= 70; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      std::string bytes(size + 8, 'x');
      if (at < size) bytes[at] = '\n';
      if (at + 1 < size) bytes[at + 1] = '\n';  // a second after it
      bytes[size] = '\n';                       // just past the range
      const char* found = find_byte(bytes.data(), '\n', size);
      if (at < size) {
        ASSERT_EQ(found, bytes.data() + at) << size << " " << at;
      } else {
        ASSERT_EQ(found, nullptr) << size;
      }
    }
  }
}

}  // namespace
}  // namespace kestrom
