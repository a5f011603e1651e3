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

// A few hundred KiB of whole lines: large enough to keep a thread busy, small enough that all
// the blocks in flight stay within a few MiB.
constexpr std::size_t kBlock = std::size_t{1} << 18;
// A line longer than this is not put in a block.
constexpr std::size_t kLongLine = 4 * kBlock;

struct Decoded {
  Outcome outcome;  // lines: the lines in the block; line: the refused one, within the block
  std::string text;
  Buffer cipher;  // handed back, to be read into again
};

// Reads blocks that end at a line end (or at the end of the input). A line too long for a block
// stops next(): `long_line` says so, long_line_part gives the line in parts, and next() goes on
// after it.
class BlockReader {
 public:
  explicit BlockReader(ByteSource& source) : source_(source) {}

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
      if (line_start > 0 && block.size() >= kBlock) {
        rest_.assign(block.view().substr(line_start));
        block.resize_down(line_start);
        return true;
      }
      if (at_end_) return block.size() > 0;
      if (block.size() - line_start > kLongLine) {
        long_line_ = true;
        rest_.assign(block.view().substr(line_start));
        block.resize_down(line_start);
        return block.size() > 0;
      }
      const std::size_t got =
          source_.read(block.room(std::max(kBlock - std::min(kBlock, block.size()), kBlock / 4)));
      block.grow(got);
      at_end_ = got == 0;
    }
  }

  bool long_line() const { return long_line_; }

  // The next part of the long line, without its LF; `part` stays valid until the next call.
  void long_line_part(std::string_view& part, bool& complete) {
    if (rest_.size() == 0 && !at_end_) {
      const std::size_t got = source_.read(rest_.room(kBlock));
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
  Buffer rest_;
  Buffer part_;
  bool at_end_ = false;
  bool long_line_ = false;
};

// A line too long for a block, decoded as it is read; its text is written once all of it is
// known to be right.
Fault decode_long_line(BlockReader& reader, LineCodec& codec, ByteSink& text) {
  std::size_t size = 0;
  std::string_view part;
  bool complete = false;
  while (!complete) {
    reader.long_line_part(part, complete);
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

// Each line of a block of whole lines, straight from the block into the text: the rules of
// decrypt(), with the line numbers counted within the block.
Decoded decode_block(Buffer cipher, std::string text, LineCodec& codec) {
  std::string_view block = cipher.view();
  Decoded done;
  done.cipher = std::move(cipher);
  done.text = std::move(text);
  done.text.clear();
  std::uint64_t line = 0;
  while (!block.empty()) {
    const char* lf = find_byte(block.data(), '\n', block.size());
    const std::size_t size = lf ? static_cast<std::size_t>(lf - block.data()) : block.size();
    ++line;
    const std::size_t at = done.text.size();
    done.text.resize(at + LineCodec::text_capacity(size));
    const std::size_t written = codec.decodeline(block.substr(0, size), done.text.data() + at);
    if (written == std::string_view::npos) {
      done.outcome = {Fault::not_cipher, line, line - 1};
      return done;
    }
    done.text.resize(at + written);
    block.remove_prefix(lf ? size + 1 : size);
  }
  done.outcome = {Fault::none, 0, line};
  return done;
}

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

}  // namespace

Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads,
                         const kernels::Set* kernels) {
  if (threads <= 1) return decrypt(cipher, text, kernels);
  std::optional<ThreadPool> pool;
  try {
    pool.emplace(threads, kernels);
  } catch (const std::system_error&) {
    return decrypt(cipher, text, kernels);  // nothing is read yet: the plain path does it all
  }
  BlockReader reader(cipher);
  std::deque<std::future<Decoded>> in_flight;
  std::uint64_t lines = 0;
  Outcome outcome;
  // Writes the oldest block, or notes its refused line; false when the conversion stops.
  // The blocks' buffers go round: read into, decoded, written, read into again.
  std::vector<Buffer> spare_ciphers;
  std::vector<std::string> spare_texts;
  const auto write_oldest = [&] {
    Decoded done = in_flight.front().get();
    in_flight.pop_front();
    if (done.outcome.fault != Fault::none) {
      outcome = {done.outcome.fault, lines + done.outcome.line, lines + done.outcome.line - 1};
      return false;
    }
    lines += done.outcome.lines;
    text.write(done.text);
    spare_ciphers.push_back(std::move(done.cipher));
    spare_texts.push_back(std::move(done.text));
    return true;
  };
  std::optional<LineCodec> long_lines;
  for (;;) {
    Buffer block;
    if (!spare_ciphers.empty()) {
      block = std::move(spare_ciphers.back());
      spare_ciphers.pop_back();
    }
    if (!reader.next(block)) {
      if (!reader.long_line()) break;
      // In order: the blocks before it are written first.
      while (!in_flight.empty()) {
        if (!write_oldest()) return outcome;
      }
      if (!long_lines) {
        long_lines.emplace(kernels);
        long_lines->set_threads(threads);
      }
      if (const Fault fault = decode_long_line(reader, *long_lines, text); fault != Fault::none) {
        return {fault, lines + 1, lines};
      }
      ++lines;
      continue;
    }
    std::string decoded;
    if (!spare_texts.empty()) {
      decoded = std::move(spare_texts.back());
      spare_texts.pop_back();
    }
    in_flight.push_back(pool->submit(
        [cipher_block = std::move(block), decoded = std::move(decoded)](LineCodec& codec) mutable {
          return decode_block(std::move(cipher_block), std::move(decoded), codec);
        }));
    // One block waiting for each thread, and two more: the threads never wait for the reader.
    if (in_flight.size() >= threads + 2 && !write_oldest()) return outcome;
  }
  while (!in_flight.empty()) {
    if (!write_oldest()) return outcome;
  }
  return {Fault::none, 0, lines};
}

}  // namespace kestrom
