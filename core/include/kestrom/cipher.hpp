// The cipher line format: a text line packed into 16-bit values (first byte high), transformed,
// and written as groups of eight upper-case hexadecimal digits, one group per value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrom/buffer.hpp"
#include "kestrom/transform.hpp"

namespace kestrom {

// The longest text line the programs convert; its cipher line has 8 * 2^23 characters.
inline constexpr std::size_t kMaxTextLine = std::size_t{1} << 24;
// The longest cipher line: 2^23 groups and up to 7 ignored characters after them.
inline constexpr std::size_t kMaxCipherLine = 8 * (kMaxTextLine / 2) + 7;

class LineCodec {
 public:
  // @param kernels the inner loops to use; the fastest this processor has by default
  explicit LineCodec(const kernels::Set* kernels = nullptr);

  // The threads that the transforms of the longest lines may use; 1 by default.
  void set_threads(unsigned threads);
  // Whether the lines that encodeline_batched and decode_lines write end in CR LF (Windows text
  // written as it is) instead of an LF; LF by default. The other writers always end in LF.
  void set_crlf(bool crlf) { crlf_ = crlf; }
  // The bytes those lines' ends take beyond an LF.
  std::size_t extra_line_end() const { return crlf_ ? 1 : 0; }

  // The size of the cipher line of a text line of `text_size` bytes, with its LF.
  static std::size_t cipher_size(std::size_t text_size);
  // The most that decodeline writes for a cipher line of `cipher_size` characters.
  static std::size_t text_capacity(std::size_t cipher_size) { return 2 * (cipher_size / 8) + 1; }

  // Writes the cipher line of `text` and an LF to out[0, cipher_size(text.size())).
  // The empty line gives "00000000".
  // @pre text.size() <= kMaxTextLine
  void encodeline(std::string_view text, char* out);

  // Writes the text line of `cipher` and an LF to `out`, and returns their size; returns npos
  // when `cipher` is not a line that encodeline writes. Only the first 8 * (size / 8) characters
  // count (a trailing CR is ignored), so lines of 0 to 7 characters are empty text lines.
  // @pre cipher.size() <= kMaxCipherLine; out has text_capacity(cipher.size()) bytes
  std::size_t decodeline(std::string_view cipher, char* out);

  // Whole cipher lines, each ended by an LF but perhaps the last, decoded as decodeline decodes
  // each, their text lines and line ends appended to `text`; short lines go eight of a length at a
  // time side by side. With `crlf` a line that ends in CR LF loses the CR (Windows text read
  // anywhere). Stops at the first line that decodeline refuses, keeping the text before it.
  // @pre no line is longer than kMaxCipherLine
  struct Taken {
    std::uint64_t lines;  // before the refused one, or all of them
    bool refused;
  };
  Taken decode_lines(std::string_view lines, Buffer& text, bool crlf = false);

  // As encodeline, but a short line may be held back to be converted together with seven others
  // of its transform length; `out` must stay as it is until flush() has written every held line.
  void encodeline_batched(std::string_view text, char* out);
  void flush();

  // Lines too long to hold their cipher whole. transform_line transforms `text` and returns its
  // number of groups; format_groups writes groups [first, first + count) of it, as encodeline
  // would, without the LF.
  // @pre text.size() <= kMaxTextLine
  std::size_t transform_line(std::string_view text);
  void format_groups(std::size_t first, std::size_t count, char* out) const;

  // A cipher line given in parts, as decodeline takes it whole: add_cipher with each part, then
  // finish_cipher_line, which gives the text line without its LF (valid until the next line)
  // or false when decodeline would refuse the line.
  // @pre the parts together are at most kMaxCipherLine characters
  void add_cipher(std::string_view part);
  bool finish_cipher_line(std::string_view& text);

  // The same, appending to a string; decodeline appends nothing when it refuses the line.
  void encodeline(std::string_view text, std::string& cipher);
  bool decodeline(std::string_view cipher, std::string& text);

 private:
  struct Batch {
    std::vector<unsigned char> slots;   // eight lines, each filled up with 0 bytes
    std::vector<std::uint32_t> values;  // eight transforms side by side
    std::array<char*, 8> outs{};
    int count = 0;
  };
  static constexpr int kMaxBatchedLog = 7;
  void convert(Batch& batch, int L);
  // Writes the line end at `at`; returns its size.
  std::size_t end_line(char* at) const {
    if (crlf_) *at++ = '\r';
    *at = '\n';
    return 1 + extra_line_end();
  }
  // Cipher lines of one length waiting to be decoded side by side, and where their text goes.
  struct DecodeBatch {
    std::vector<std::uint32_t> values;  // eight transforms side by side
    std::array<const char*, 8> hex{};
    std::array<std::size_t, 8> line{};  // in pending_
    int count = 0;
  };
  // A line's room in the text decode_lines appends to, and what it came to there: its text and
  // LF, or npos for a refused line.
  struct PendingLine {
    std::size_t at;
    std::size_t size;
  };
  void decode_batch(DecodeBatch& batch, int L, Buffer& text);
  void add_cipher_groups(const char* hex, std::size_t count);
  // The 2^L values in values_, bit-reversed, transformed back and unpacked to 2^(L+1) bytes at out;
  // the text's length, or npos when no text line gives these values.
  std::size_t text_of_values(int L, char* out);

  const kernels::Set& kernels_;
  Transform transform_;
  std::vector<std::uint32_t> values_;
  std::array<Batch, kMaxBatchedLog + 1> batches_;
  std::array<DecodeBatch, kMaxBatchedLog + 1> decode_batches_;
  std::vector<PendingLine> pending_;
  // The cipher line coming in parts: its whole groups in values_, in order, and the digits of the
  // next group.
  std::size_t groups_ = 0;
  std::string carry_;
  bool parts_good_ = true;
  std::vector<char> text_;
  unsigned threads_ = 1;
  bool crlf_ = false;
};

}  // namespace kestrom
