#include "kestrom/threads.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "kestrom/buffer.hpp"
#include "kestrom/cipher.hpp"
#include "kestrom/find_byte.hpp"

namespace kestrom {

namespace {
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kMaxWaiting = 2;
}  // namespace

unsigned default_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxThreads);
}

BackgroundSink::BackgroundSink(ByteSink& sink) : sink_(sink), writer_([this] { run(); }) {
  filling_.reserve(kPiece);
}

BackgroundSink::~BackgroundSink() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  changed_.notify_all();
  writer_.join();
}

void BackgroundSink::write(std::string_view bytes) {
  rethrow_failure();
  while (!bytes.empty()) {
    const std::size_t room = kPiece - std::min(kPiece, filling_.size());
    if (room == 0) {
      hand_off();
      continue;
    }
    const std::size_t n = std::min(room, bytes.size());
    filling_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

void BackgroundSink::hand_off() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < kMaxWaiting || failure_; });
  if (failure_) std::rethrow_exception(failure_);
  waiting_.push_back(std::move(filling_));
  // A written piece comes back to be filled again: no allocation per MiB.
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_ = std::string();
  }
  lock.unlock();
  changed_.notify_all();
  filling_.clear();
  filling_.reserve(kPiece);
}

void BackgroundSink::finish() {
  if (!filling_.empty()) hand_off();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (waiting_.empty() && !writing_) || failure_; });
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundSink::rethrow_failure() {
  const std::lock_guard lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundSink::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !waiting_.empty() || stopping_; });
    if (stopping_) return;
    std::string piece = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    lock.unlock();
    changed_.notify_all();
    try {
      sink_.write(piece);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      writing_ = false;
      waiting_.clear();
      changed_.notify_all();
      // Nothing more is written; the owner learns of the failure at its next call.
      changed_.wait(lock, [&] { return stopping_; });
      return;
    }
    lock.lock();
    writing_ = false;
    piece.clear();
    spare_.push_back(std::move(piece));
    changed_.notify_all();
  }
}

namespace {

// A line longer than this many blocks is not put in one.
constexpr std::size_t kLongLineBlocks = 4;

struct Decoded {
  Outcome outcome;  // lines: the lines in the block; line: the refused one, within the block
  std::string text;
  Buffer cipher;  // handed back, to be read into again
  // Decoding by ranges of the input: a range that starts after its end, and the offset of a
  // line too long for a block that follows the range's lines.
  bool past_end = false;
  std::optional<std::uint64_t> long_line_at;
};

// Each line of a block of whole lines, straight from the block into the text: the rules of
// decrypt(), with the line numbers counted within the block.
Outcome decode_lines(std::string_view block, std::string& text, LineCodec& codec) {
  text.clear();
  std::uint64_t line = 0;
  while (!block.empty()) {
    const char* lf = find_byte(block.data(), '\n', block.size());
    const std::size_t size = lf ? static_cast<std::size_t>(lf - block.data()) : block.size();
    ++line;
    const std::size_t at = text.size();
    text.resize(at + LineCodec::text_capacity(size));
    const std::size_t written = codec.decodeline(block.substr(0, size), text.data() + at);
    if (written == std::string_view::npos) return {Fault::not_cipher, line, line - 1};
    text.resize(at + written);
    block.remove_prefix(lf ? size + 1 : size);
  }
  return {Fault::none, 0, line};
}

Decoded decode_block(Buffer cipher, std::string text, LineCodec& codec) {
  Decoded done;
  done.outcome = decode_lines(cipher.view(), text, codec);
  done.cipher = std::move(cipher);
  done.text = std::move(text);
  return done;
}

// The lines that start in [start, start + block) of an input read anywhere: the last of them
// read to its end, past the range, unless it is too long for a block.
Decoded decode_range(ByteSource& source, std::uint64_t start, std::size_t block, Buffer buffer,
                     std::string text, LineCodec& codec) {
  Decoded done;
  // The byte before the range says whether a line starts at its first byte.
  const std::size_t before = start == 0 ? 0 : 1;
  buffer.resize_down(0);
  buffer.grow(source.read_at(start - before, buffer.room(before + block)));
  const char* data = buffer.data();
  std::size_t first = before;
  if (buffer.size() <= before) {
    done.past_end = true;
  } else if (before == 1 && data[0] != '\n') {
    const char* lf = find_byte(data + 1, '\n', buffer.size() - 1);
    first = lf ? static_cast<std::size_t>(lf - data) + 1 : buffer.size();
  }
  const std::size_t range_end = before + block;
  std::size_t end = std::min(buffer.size(), range_end);
  if (!done.past_end && first < end && data[end - 1] != '\n' && buffer.size() == range_end) {
    // The last line goes on past the range: read on to its end.
    std::size_t last_start = end;
    while (last_start > first && data[last_start - 1] != '\n') --last_start;
    std::size_t scanned = end;
    bool at_end = false;
    for (;;) {
      data = buffer.data();
      if (const char* lf = find_byte(data + scanned, '\n', buffer.size() - scanned)) {
        end = static_cast<std::size_t>(lf - data) + 1;
        break;
      }
      scanned = buffer.size();
      if (at_end) {
        end = scanned;
        break;
      }
      if (scanned - last_start > kLongLineBlocks * block) {
        done.long_line_at = start - before + last_start;
        end = last_start;
        break;
      }
      const std::size_t more = block / 4;
      const std::size_t got = source.read_at(start - before + scanned, buffer.room(more));
      buffer.grow(got);
      at_end = got < more;
    }
  }
  const std::string_view lines =
      first < end ? buffer.view().substr(first, end - first) : std::string_view();
  done.outcome = decode_lines(lines, text, codec);
  done.cipher = std::move(buffer);
  done.text = std::move(text);
  return done;
}

// Reads blocks that end at a line end (or at the end of the input). A line too long for a block
// stops next(): `long_line` says so, long_line_part gives the line in parts, and next() goes on
// after it.
class BlockReader {
 public:
  BlockReader(ByteSource& source, std::size_t block) : source_(source), block_(block) {}

  // @return false at the end of the input, or at a long line
  bool next(Buffer& block) {
    if (long_line_ || (at_end_ && rest_.size() == 0)) return false;
    block.assign(rest_.view());
    rest_.resize_down(0);
    std::size_t line_start = 0;  // of the line still being read: after the last LF
    std::size_t scanned = 0;
    for (;;) {
      // The last LF of what came in since the last look: found from the end, a line away.
      const char* bytes = block.data();
      for (std::size_t i = block.size(); i > scanned; --i) {
        if (bytes[i - 1] == '\n') {
          line_start = i;
          break;
        }
      }
      scanned = block.size();
      if (line_start > 0 && block.size() >= block_) {
        rest_.assign(block.view().substr(line_start));
        block.resize_down(line_start);
        return true;
      }
      if (at_end_) return block.size() > 0;
      if (block.size() - line_start > kLongLineBlocks * block_) {
        long_line_ = true;
        rest_.assign(block.view().substr(line_start));
        block.resize_down(line_start);
        return block.size() > 0;
      }
      const std::size_t got =
          source_.read(block.room(std::max(block_ - std::min(block_, block.size()), block_ / 4)));
      block.grow(got);
      at_end_ = got == 0;
    }
  }

  bool long_line() const { return long_line_; }

  // The next part of the long line, without its LF; `part` stays valid until the next call.
  void long_line_part(std::string_view& part, bool& complete) {
    if (rest_.size() == 0 && !at_end_) {
      const std::size_t got = source_.read(rest_.room(block_));
      rest_.grow(got);
      at_end_ = got == 0;
    }
    std::swap(part_, rest_);
    rest_.resize_down(0);
    const char* lf = find_byte(part_.data(), '\n', part_.size());
    complete = lf != nullptr || at_end_;
    if (lf != nullptr) {
      const std::size_t size = static_cast<std::size_t>(lf - part_.data());
      rest_.assign(part_.view().substr(size + 1));
      part_.resize_down(size);
    }
    if (complete) long_line_ = false;
    part = part_.view();
  }

 private:
  ByteSource& source_;
  std::size_t block_;
  Buffer rest_;
  Buffer part_;
  bool at_end_ = false;
  bool long_line_ = false;
};

// A line too long for a block, decoded as it is read: next_part(part, complete) gives its parts.
// Its text is written once all of it is known to be right.
template <typename NextPart>
Fault decode_long_line(NextPart& next_part, LineCodec& codec, ByteSink& text) {
  std::size_t size = 0;
  std::string_view part;
  bool complete = false;
  while (!complete) {
    next_part(part, complete);
    size += part.size();
    if (size > kMaxCipherLine) return Fault::line_too_long;
    codec.add_cipher(part);
  }
  std::string_view line;
  if (!codec.finish_cipher_line(line)) return Fault::not_cipher;
  text.write(line);
  text.write("\n");
  return Fault::none;
}

// The parts of the line at `offset` of an input read anywhere.
class LineAt {
 public:
  LineAt(ByteSource& source, std::uint64_t offset, std::size_t block)
      : source_(source), offset_(offset), block_(block) {}
  void operator()(std::string_view& part, bool& complete) {
    chunk_.resize_down(0);
    const std::size_t got = source_.read_at(offset_, chunk_.room(block_));
    chunk_.grow(got);
    offset_ += got;
    const char* lf = find_byte(chunk_.data(), '\n', got);
    complete = lf != nullptr || got < block_;
    part =
        lf ? chunk_.view().substr(0, static_cast<std::size_t>(lf - chunk_.data())) : chunk_.view();
  }

 private:
  ByteSource& source_;
  std::uint64_t offset_;
  std::size_t block_;
  Buffer chunk_;
};

// Each worker has a codec of its own, for the tables it keeps from line to line. (Not in a
// thread_local: mingw-w64's thread-local destructors crash at thread exit.)
class ThreadPool {
 public:
  // Throws std::system_error when the threads cannot be had (a memory limit leaves no room for
  // their stacks), having ended those it started.
  ThreadPool(unsigned threads, const kernels::Set* kernels) {
    try {
      for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this, kernels] { run(kernels); });
      }
    } catch (...) {
      stop();
      throw;
    }
  }
  ~ThreadPool() { stop(); }
  template <typename Job>
  std::future<Decoded> submit(Job job) {
    auto task = std::make_shared<std::packaged_task<Decoded(LineCodec&)>>(std::move(job));
    std::future<Decoded> result = task->get_future();
    {
      const std::lock_guard lock(mutex_);
      jobs_.emplace_back([task](LineCodec& codec) { (*task)(codec); });
    }
    changed_.notify_one();
    return result;
  }

 private:
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  void run(const kernels::Set* kernels) {
    LineCodec codec(kernels);
    for (;;) {
      std::function<void(LineCodec&)> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job(codec);
    }
  }
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void(LineCodec&)>> jobs_;
  bool stopping_ = false;
};

// The decoded blocks, written in order; their buffers go round: read into, decoded, written,
// read into again. A long line between blocks is decoded here.
class InOrder {
 public:
  InOrder(ByteSource& cipher, ByteSink& text, unsigned threads, std::size_t block,
          const kernels::Set* kernels)
      : cipher_(cipher), text_(text), threads_(threads), block_(block), kernels_(kernels) {}
  std::size_t block() const { return block_; }

  bool full() const { return in_flight_.size() >= threads_ + 2; }
  bool empty() const { return in_flight_.empty(); }
  void add(std::future<Decoded> decoded) { in_flight_.push_back(std::move(decoded)); }
  Buffer spare_cipher() { return take(spare_ciphers_); }
  std::string spare_text() { return take(spare_texts_); }

  // Writes the oldest block; false when the conversion stops at its refused line, or when it
  // starts past the end of the input.
  bool write_oldest() {
    Decoded done = in_flight_.front().get();
    in_flight_.pop_front();
    if (done.past_end) return false;
    if (done.outcome.fault != Fault::none) {
      outcome_ = {done.outcome.fault, lines_ + done.outcome.line, lines_ + done.outcome.line - 1};
      return false;
    }
    lines_ += done.outcome.lines;
    text_.write(done.text);
    spare_ciphers_.push_back(std::move(done.cipher));
    spare_texts_.push_back(std::move(done.text));
    if (!done.long_line_at) return true;
    LineAt long_line(cipher_, *done.long_line_at, block_);
    return write_long_line(long_line);
  }
  // Writes every block in flight; false as write_oldest.
  bool write_all() {
    while (!empty()) {
      if (!write_oldest()) return false;
    }
    return true;
  }
  template <typename NextPart>
  bool write_long_line(NextPart& next_part) {
    if (!long_lines_) {
      long_lines_.emplace(kernels_);
      long_lines_->set_threads(threads_);
    }
    if (const Fault fault = decode_long_line(next_part, *long_lines_, text_);
        fault != Fault::none) {
      outcome_ = {fault, lines_ + 1, lines_};
      return false;
    }
    ++lines_;
    return true;
  }
  // What the conversion came to: a refused line, or every line converted.
  Outcome outcome() const {
    return outcome_.fault != Fault::none ? outcome_ : Outcome{Fault::none, 0, lines_};
  }

 private:
  template <typename T>
  static T take(std::vector<T>& spares) {
    if (spares.empty()) return T();
    T spare = std::move(spares.back());
    spares.pop_back();
    return spare;
  }

  ByteSource& cipher_;
  ByteSink& text_;
  unsigned threads_;
  std::size_t block_;
  const kernels::Set* kernels_;
  std::deque<std::future<Decoded>> in_flight_;
  std::vector<Buffer> spare_ciphers_;
  std::vector<std::string> spare_texts_;
  std::optional<LineCodec> long_lines_;
  std::uint64_t lines_ = 0;
  Outcome outcome_;
};

// Blocks as one reader reads them in order.
Outcome decrypt_blocks(ByteSource& cipher, InOrder& out, ThreadPool& pool) {
  BlockReader reader(cipher, out.block());
  for (;;) {
    Buffer block = out.spare_cipher();
    if (!reader.next(block)) {
      if (!reader.long_line()) break;
      if (!out.write_all()) return out.outcome();
      const auto next_part = [&](std::string_view& part, bool& complete) {
        reader.long_line_part(part, complete);
      };
      if (!out.write_long_line(next_part)) return out.outcome();
      continue;
    }
    out.add(
        pool.submit([block = std::move(block), text = out.spare_text()](LineCodec& codec) mutable {
          return decode_block(std::move(block), std::move(text), codec);
        }));
    // One block waiting for each thread, and two more: the threads never wait for the reader.
    if (out.full() && !out.write_oldest()) return out.outcome();
  }
  out.write_all();
  return out.outcome();
}

// Ranges of an input read anywhere: each worker reads its own, so that reading is spread over
// the threads too. A range past the end of the input ends the conversion.
Outcome decrypt_ranges(ByteSource& cipher, InOrder& out, ThreadPool& pool) {
  for (std::uint64_t start = 0;; start += out.block()) {
    out.add(pool.submit([&cipher, start, block = out.block(), buffer = out.spare_cipher(),
                         text = out.spare_text()](LineCodec& codec) mutable {
      return decode_range(cipher, start, block, std::move(buffer), std::move(text), codec);
    }));
    if (!out.full()) continue;
    if (!out.write_oldest()) break;
  }
  return out.outcome();
}

}  // namespace

Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads, std::size_t block,
                         const kernels::Set* kernels) {
  if (threads <= 1) return decrypt(cipher, text, kernels);
  std::optional<ThreadPool> pool;
  try {
    pool.emplace(threads, kernels);
  } catch (const std::system_error&) {
    return decrypt(cipher, text, kernels);  // nothing is read yet: the plain path does it all
  }
  InOrder out(cipher, text, threads, block, kernels);
  return cipher.readable_anywhere() ? decrypt_ranges(cipher, out, *pool)
                                    : decrypt_blocks(cipher, out, *pool);
}

}  // namespace kestrom
