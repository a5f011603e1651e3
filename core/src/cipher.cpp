// The cipher line format: packing, the transform, hexadecimal groups, and the way back.
#include "kestrom/cipher.hpp"

#include "kestrom/assert.hpp"
#include "kestrom/find_byte.hpp"
#include "kestrom/move_bytes.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernels.hpp"
#include "kestrom/ntt.hpp"

namespace kestrom {

namespace {

// Turns lines of text into lines of hexadecimal cipher and back. Encoding packs bytes two to a
// value, pads with zeros to a power of two, runs the forward transform and writes eight digits per
// value; decoding goes the other way, then checks the bytes it gets. Single lines and lines fed in
// parts share values_, so a line begun with add_cipher must reach finish_cipher_line before
// another call uses that buffer. Short lines may wait in batches of eight, and their output is
// complete only once the batch is converted.
constexpr std::size_t kGroupDigits = 8;
// From this length on, packing in order and then reversing a cache line at a time beats storing
// each value at its scattered place.
constexpr int kInOrderLog = 12;

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4. Zero
// would pass that test, so it is excluded first.
bool is_power_of_two(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// Rounds up, so 5 gives 3; it is exact only for a power of two, which the decoding paths check
// before they call it.
int log2_of(std::size_t lim) {
  return transform_log(static_cast<std::int64_t>(lim));
}

// A line that encodeline wrote unpacks to its bytes, then nothing but 0 bytes; and none of its
// bytes is an LF, at which the encryptor would have ended the line. One pass, sixteen bytes at
// a time where the processor has SSE2.
std::size_t text_length(const char* bytes, std::size_t size) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t length = npos;  // where the first 0 byte is, once it is found
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const auto zero =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
    if (length != npos) {
      // The text has already ended, so all sixteen bytes must be 0.
      if (zero != 0xFFFF) return npos;
      continue;
    }
    const auto lf =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
    if (zero == 0) {
      if (lf != 0) return npos;
      continue;
    }
    // For "abc" and then thirteen 0 bytes, zero is 0xFFF8, first is 3 and below is 7: an LF counts
    // only among the three text bytes, and zero | below is 0xFFFF only if nothing follows the
    // first 0.
    const int first = __builtin_ctz(zero);
    const unsigned below = (1u << first) - 1;
    if ((lf & below) != 0 || (zero | below) != 0xFFFF) return npos;
    length = i + static_cast<std::size_t>(first);
  }
#endif
  // Takes what is left after the steps of sixteen, or everything without SSE2; length carries
  // over, so an end found above still holds here.
  for (; i < size; ++i) {
    if (length == npos) {
      if (bytes[i] == 0) {
        length = i;
      } else if (bytes[i] == '\n') {
        return npos;
      }
    } else if (bytes[i] != 0) {
      return npos;
    }
  }
  // With no 0 byte at all, the text fills every value.
  return length == npos ? size : length;
}

}  // namespace

LineCodec::LineCodec(const kernels::Set* kernels)
    : kernels_(kernels ? *kernels : kernels::best()), transform_(&kernels_) {}

// Kept here too, as this class calls bit_reverse itself for long lines.
void LineCodec::set_threads(unsigned threads) {
  threads_ = threads;
  transform_.set_threads(threads);
}

// Five bytes make 3 pairs, padded to 4 values: 32 digits and the LF, 33 bytes. An empty text still
// takes one value, so 9 bytes. The extra byte of a CR LF line end is not counted.
std::size_t LineCodec::cipher_size(std::size_t text_size) {
  const std::size_t pairs = (text_size + 1) / 2;
  return kGroupDigits * (std::size_t{1} << log2_of(pairs)) + 1;
}

void LineCodec::encodeline(std::string_view text, char* out) {
  const std::size_t lim = transform_line(text);
  format_groups(0, lim, out);
  out[kGroupDigits * lim] = '\n';
}

// Leaves the transformed values in values_ for format_groups, and returns how many there are.
std::size_t LineCodec::transform_line(std::string_view text) {
  KESTROM_ASSERT(text.size() <= kMaxTextLine);
  const std::size_t pairs = (text.size() + 1) / 2;
  const int L = log2_of(pairs);
  const std::size_t lim = std::size_t{1} << L;
  if (values_.size() < lim) values_.resize(lim);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (L >= kInOrderLog) {
    kernels::pack(bytes, text.size(), values_.data());
    // values_ only grows and still holds an earlier line's values, so the padding must be cleared
    // each time.
    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(pairs),
              values_.begin() + static_cast<std::ptrdiff_t>(lim), 0);
    bit_reverse(values_.data(), L, threads_);
  } else {
    // In bit-reversed order the padding is scattered among the packed values, so the whole range
    // is cleared beforehand.
    std::fill_n(values_.begin(), lim, 0);
    kernels_.pack_reversed(bytes, text.size(), values_.data(), L);
  }
  transform_.forward_reversed(values_.data(), L);
  return lim;
}

void LineCodec::format_groups(std::size_t first, std::size_t count, char* out) const {
  kernels_.format_hex(values_.data() + first, count, out);
}

// The text is copied and may go once this returns, but out must stay in place until the batch is
// converted. Lines of different lengths may be filled in out of order, each at its own out.
void LineCodec::encodeline_batched(std::string_view text, char* out) {
  const std::size_t pairs = (text.size() + 1) / 2;
  const int L = log2_of(pairs);
  if (L > kMaxBatchedLog) {
    const std::size_t lim = transform_line(text);
    format_groups(0, lim, out);
    end_line(out + kGroupDigits * lim);
    return;
  }
  Batch& batch = batches_[L];
  // Two bytes for each of the 2^L values: with L = 2, a slot is 8 bytes.
  const std::size_t slot = std::size_t{2} << L;
  if (batch.values.empty()) {
    batch.slots.assign(8 * slot, 0);
    batch.values.resize(std::size_t{8} << L);
  }
  move_bytes(batch.slots.data() + slot * static_cast<std::size_t>(batch.count), text.data(),
             text.size());
  batch.outs[batch.count++] = out;
  if (batch.count == 8) convert(batch, L);
}

void LineCodec::convert(Batch& batch, int L) {
  const std::size_t lim = std::size_t{1} << L;
  kernels_.pack8(batch.slots.data(), L, batch.values.data());
  transform_.forward_reversed8(batch.values.data(), L);
  kernels_.format_hex8(batch.values.data(), L, batch.outs.data(), batch.count);
  for (int j = 0; j < batch.count; ++j) end_line(batch.outs[j] + kGroupDigits * lim);
  // pack8 is told neither the lines' lengths nor their count, so a shorter line in the next round
  // relies on finding zeros after its text.
  std::fill(batch.slots.begin(), batch.slots.end(), 0);
  batch.count = 0;
}

// Must run before the outputs of batched lines are read or their buffer moves.
void LineCodec::flush() {
  for (int L = 0; L <= kMaxBatchedLog; ++L) {
    if (batches_[L].count > 0) convert(batches_[L], L);
  }
}

// Returns the bytes written, LF included, or npos for a refused line. Digits after the last whole
// group are ignored, so a line of fewer than eight decodes as empty. For n groups, out needs 2n +
// 1 bytes, since all 2n are unpacked before the length is known.
std::size_t LineCodec::decodeline(std::string_view cipher, char* out) {
  KESTROM_ASSERT(cipher.size() <= kMaxCipherLine);
  const std::size_t n = cipher.size() / kGroupDigits;
  if (n == 0) {
    out[0] = '\n';
    return 1;
  }
  if (!is_power_of_two(n)) return std::string_view::npos;
  if (values_.size() < n) values_.resize(n);
  const int L = log2_of(n);
  if (!kernels_.parse_hex_reversed(cipher.data(), L, values_.data())) return std::string_view::npos;
  const std::size_t length = text_of_values(L, out);
  if (length == std::string_view::npos) return length;
  out[length] = '\n';
  return length + 1;
}

LineCodec::Taken LineCodec::decode_lines(std::string_view lines, Buffer& text, bool crlf) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t start = text.size();
  pending_.clear();
  // Each line gets the room decodeline would have, at the end of the text, and is decoded into
  // it at once or with the batch of its length; then the lines are moved down into place.
  bool refused = false;
  while (!lines.empty()) {
    const char* lf = find_byte(lines.data(), '\n', lines.size());
    const std::size_t size = lf ? static_cast<std::size_t>(lf - lines.data()) : lines.size();
    std::string_view line = lines.substr(0, size);
    lines.remove_prefix(lf ? size + 1 : size);
    // A CR is part of the line end only where an LF follows; on a last line without one it stays
    // in the line.
    if (crlf && lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t n = line.size() / kGroupDigits;
    if (n != 0 && !is_power_of_two(n)) {
      refused = true;  // known at once: the lines after it need not be decoded
      break;
    }
    const std::size_t at = text.size();
    const std::size_t room = text_capacity(line.size()) + extra_line_end();
    text.room(room);
    text.grow(room);
    // The place is an offset, so it holds even if making room moves the buffer. The size stays
    // npos until the line decodes, which is how a refusal is seen below.
    pending_.push_back({at, npos});
    const int L = n == 0 ? 0 : log2_of(n);
    if (n == 0 || L > kMaxBatchedLog) {
      pending_.back().size = decodeline(line, text.data() + at);
      continue;
    }
    DecodeBatch& batch = decode_batches_[L];
    // Points into the caller's lines; the loop after this one empties every batch before
    // returning, so no pointer outlives the call.
    batch.hex[batch.count] = line.data();
    batch.line[batch.count] = pending_.size() - 1;
    if (++batch.count == 8) decode_batch(batch, L, text);
  }
  for (int L = 0; L <= kMaxBatchedLog; ++L) {
    if (decode_batches_[L].count > 0) decode_batch(decode_batches_[L], L, text);
  }
  // Each room is at least as large as what it holds with its line end, so every line moves
  // down, or stays.
  char* data = text.data();
  std::size_t end = start;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const PendingLine& line = pending_[i];
    // Going in order finds the earliest refused line, even if a later one failed first. What was
    // decoded after it is dropped, and i counts the good lines before it.
    if (line.size == npos) {
      text.resize_down(end);
      return {i, true};
    }
    const std::size_t length = line.size - 1;  // without the LF
    move_bytes(data + end, data + line.at, length);
    end += length;
    end += end_line(data + end);
  }
  text.resize_down(end);
  // If the fourth line had a bad group count and the first three decoded, this gives 3 and true.
  return {pending_.size(), refused};
}

void LineCodec::decode_batch(DecodeBatch& batch, int L, Buffer& text) {
  constexpr std::size_t npos = std::string_view::npos;
  // Below this many lines, side by side costs more than one at a time.
  constexpr int kLeastBatch = 3;
  const std::size_t n = std::size_t{1} << L;
  std::array<char*, 8> outs{};
  for (int j = 0; j < batch.count; ++j) outs[j] = text.data() + pending_[batch.line[j]].at;
  if (batch.count < kLeastBatch) {
    for (int j = 0; j < batch.count; ++j) {
      pending_[batch.line[j]].size =
          decodeline(std::string_view(batch.hex[j], kGroupDigits * n), outs[j]);
    }
    batch.count = 0;
    return;
  }
  if (batch.values.size() < 8 * n) batch.values.resize(8 * n);
  // One bit per line: with three lines, 0b101 means that the second is refused while the others go
  // on.
  unsigned good = kernels_.parse_hex8(batch.hex.data(), L, batch.count, batch.values.data());
  transform_.inverse_reversed8(batch.values.data(), L);
  good &= kernels_.unpack8(batch.values.data(), L, outs.data(), batch.count);
  for (int j = 0; j < batch.count; ++j) {
    PendingLine& line = pending_[batch.line[j]];
    const std::size_t length = (good >> j & 1) ? text_length(outs[j], 2 * n) : npos;
    // The size is still npos, which marks the line as refused.
    if (length == npos) continue;
    outs[j][length] = '\n';
    line.size = length + 1;
  }
  batch.count = 0;
}

// Works in place, so the values in values_ are used up; out needs room for 2^(L+1) bytes.
std::size_t LineCodec::text_of_values(int L, char* out) {
  const std::size_t n = std::size_t{1} << L;
  transform_.inverse_reversed(values_.data(), L);
  if (!kernels_.unpack(values_.data(), n, out)) return std::string_view::npos;
  return text_length(out, 2 * n);
}

// A part may end inside a group. Parts of 13 and 19 digits give one group with 5 digits carried,
// then 3 digits complete the second and 16 more make two: four groups in all.
void LineCodec::add_cipher(std::string_view part) {
  KESTROM_ASSERT(groups_ * kGroupDigits + carry_.size() + part.size() <= kMaxCipherLine);
  if (!carry_.empty()) {
    const std::size_t taken = std::min(kGroupDigits - carry_.size(), part.size());
    carry_.append(part.substr(0, taken));
    part.remove_prefix(taken);
    if (carry_.size() < kGroupDigits) return;
    add_cipher_groups(carry_.data(), 1);
    carry_.clear();
  }
  const std::size_t whole = part.size() / kGroupDigits;
  add_cipher_groups(part.data(), whole);
  carry_.assign(part.substr(whole * kGroupDigits));
}

void LineCodec::add_cipher_groups(const char* hex, std::size_t count) {
  if (count == 0) return;
  if (values_.size() < groups_ + count) {
    // Room for the longest line at once: growing would copy it, and pages not written to take
    // no memory.
    values_.reserve(kMaxCipherLine / kGroupDigits);
    values_.resize(groups_ + count);
  }
  // Parsed in order, because the bit-reversed places depend on the line's length, which is not
  // known yet. A bad digit is remembered and reported only by finish_cipher_line.
  parts_good_ &= kernels::parse_hex(hex, count, values_.data() + groups_);
  groups_ += count;
}

bool LineCodec::finish_cipher_line(std::string_view& text) {
  const std::size_t n = groups_;
  const bool good = parts_good_;
  // Reset before any return, so that a refused line leaves nothing behind for the next.
  groups_ = 0;
  carry_.clear();
  parts_good_ = true;
  if (n == 0) {
    text = {};
    return true;
  }
  if (!good || !is_power_of_two(n)) return false;
  const int L = log2_of(n);
  bit_reverse(values_.data(), L, threads_);
  text_.resize(2 * n);
  const std::size_t length = text_of_values(L, text_.data());
  if (length == std::string_view::npos) return false;
  // The view points into text_, so it lasts only until the next line is finished.
  text = std::string_view(text_.data(), length);
  return true;
}

// Appends to cipher, which may move as it grows, so text must not point into it.
void LineCodec::encodeline(std::string_view text, std::string& cipher) {
  const std::size_t start = cipher.size();
  cipher.resize(start + cipher_size(text.size()));
  encodeline(text, cipher.data() + start);
}

bool LineCodec::decodeline(std::string_view cipher, std::string& text) {
  const std::size_t start = text.size();
  text.resize(start + text_capacity(cipher.size()));
  const std::size_t written = decodeline(cipher, text.data() + start);
  // A refused line leaves text as it was; a good one is appended with its LF.
  text.resize(written == std::string_view::npos ? start : start + written);
  return written != std::string_view::npos;
}

}  // namespace kestrom
