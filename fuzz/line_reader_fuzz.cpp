// The line reader gives the same lines however its input is cut into pieces, whole or in parts:
// the first bytes of the input choose the piece sizes and the line limit, the rest is the text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "kestrom/line_reader.hpp"

namespace {

// Serves the bytes in pieces whose sizes cycle through `sizes`.
class PieceSource final : public kestrom::ByteSource {
 public:
  PieceSource(std::string_view bytes, std::vector<std::size_t> sizes)
      : rest_(bytes), sizes_(std::move(sizes)) {}
  std::size_t read(std::span<char> buf) override {
    // Each size is at least 1, so with room in `buf` a return of 0 happens only once the bytes
    // have run out.
    const std::size_t n = std::min({buf.size(), sizes_[next_++ % sizes_.size()], rest_.size()});
    std::copy_n(rest_.data(), n, buf.data());
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // A first byte of 70 gives 70 % 64 = 6, so a limit of 7, or 6001 when the second byte is a
  // multiple of 8.
  const std::size_t max_line = 1 + data[0] % 64 * (data[1] % 8 == 0 ? 1000 : 1);
  std::vector<std::size_t> sizes;
  for (int i = 0; i < 2; ++i)
    sizes.push_back(1 + data[2 + i] % 32 * (data[2 + i] > 200 ? 4096 : 1));
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  std::vector<std::string_view> expected;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", since `start` then equals the size.
  // Without a final LF, `min` turns npos into the size and the last line still counts.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = std::min(text.find('\n', start), text.size());
    expected.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }

  PieceSource source(text, sizes);
  kestrom::LineReader reader(source, max_line);
  std::string_view line;
  for (std::size_t i = 0;; ++i) {
    const kestrom::LineStatus status = reader.getstring(line);
    if (status == kestrom::LineStatus::end) {
      FUZZ_CHECK(i == expected.size());
      break;
    }
    FUZZ_CHECK(i < expected.size());
    FUZZ_CHECK(reader.line_number() == i + 1);
    // A refusal is right only for a line over the limit, so one of exactly `max_line` bytes must
    // come back whole. Nothing after a refusal is compared.
    if (status == kestrom::LineStatus::too_long) {
      FUZZ_CHECK(expected[i].size() > max_line);
      break;
    }
    FUZZ_CHECK(line == expected[i]);
    FUZZ_CHECK(line.size() <= max_line);
  }

  // The first source is used up; this one starts the same cycle of sizes afresh.
  PieceSource again(text, sizes);
  kestrom::LineReader parts(again, max_line);
  std::string whole;
  bool complete = true;
  for (std::size_t i = 0;;) {
    const kestrom::LineStatus status = parts.getpart(line, complete);
    if (status == kestrom::LineStatus::end) {
      // An empty `whole` here means that even a last line without LF had its closing part marked
      // complete.
      FUZZ_CHECK(i == expected.size() && whole.empty());
      break;
    }
    FUZZ_CHECK(i < expected.size());
    FUZZ_CHECK(parts.line_number() == i + 1);
    if (status == kestrom::LineStatus::too_long) {
      FUZZ_CHECK(expected[i].size() > max_line);
      break;
    }
    whole.append(line);
    // `i` stays on the same line until its last part, so `line_number()` must not move between
    // parts.
    if (!complete) continue;
    FUZZ_CHECK(whole == expected[i]);
    whole.clear();
    ++i;
  }
  return 0;
}
