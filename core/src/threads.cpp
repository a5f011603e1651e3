#include "kestrom/threads.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include "kestrom/cipher.hpp"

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
  lock.unlock();
  changed_.notify_all();
  filling_ = std::string();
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
    changed_.notify_all();
  }
}

namespace {

// A few hundred KiB of whole lines: large enough to keep a thread busy, small enough that all
// the blocks in flight stay within a few MiB.
constexpr std::size_t kBlock = std::size_t{1} << 18;

struct Block {
  std::string cipher;
};

struct Decoded {
  Outcome outcome;  // lines: the lines in the block; line: the refused one, within the block
  std::string text;
};

// Reads blocks that end at a line end (or at the end of the input). A line longer than any
// cipher line ends the reading: `too_long` says so, and the block holds what came before it.
class BlockReader {
 public:
  explicit BlockReader(ByteSource& source) : source_(source) {}

  // @return false at the end of the input
  bool next(Block& block) {
    block.cipher.clear();
    if (at_end_ && rest_.empty()) return false;
    block.cipher.swap(rest_);
    std::string& bytes = block.cipher;
    std::size_t line_start = 0;  // of the line still being read: after the last LF
    std::size_t scanned = 0;
    for (;;) {
      // The last LF of what came in since the last look: found from the end, a line away.
      for (std::size_t i = bytes.size(); i > scanned; --i) {
        if (bytes[i - 1] == '\n') {
          line_start = i;
          break;
        }
      }
      scanned = bytes.size();
      if (line_start > 0 && bytes.size() >= kBlock) {
        rest_.assign(bytes, line_start);
        bytes.resize(line_start);
        return true;
      }
      if (at_end_) return !bytes.empty();
      // The line being read may not be longer than a cipher line can be.
      if (bytes.size() - line_start > kMaxCipherLine + 1) {
        too_long_ = true;
        at_end_ = true;
        rest_.clear();
        bytes.resize(line_start);
        return true;
      }
      const std::size_t old = bytes.size();
      bytes.resize(old + kBlock);
      const std::size_t got = source_.read(std::span<char>(bytes).subspan(old));
      bytes.resize(old + got);
      at_end_ = got == 0;
    }
  }
  bool too_long() const { return too_long_; }

 private:
  ByteSource& source_;
  std::string rest_;
  bool at_end_ = false;
  bool too_long_ = false;
};

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
  }
  ~ThreadPool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  template <typename Job>
  std::future<Decoded> submit(Job job) {
    auto task = std::make_shared<std::packaged_task<Decoded()>>(std::move(job));
    std::future<Decoded> result = task->get_future();
    {
      const std::lock_guard lock(mutex_);
      jobs_.emplace_back([task] { (*task)(); });
    }
    changed_.notify_one();
    return result;
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
};

}  // namespace

Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads,
                         const kernels::Set* kernels) {
  if (threads <= 1) return decrypt(cipher, text, kernels);
  BlockReader reader(cipher);
  ThreadPool pool(threads);
  std::deque<std::future<Decoded>> in_flight;
  std::uint64_t lines = 0;
  Outcome outcome;
  // Writes the oldest block, or notes its refused line; false when the conversion stops.
  const auto write_oldest = [&] {
    Decoded done = in_flight.front().get();
    in_flight.pop_front();
    if (done.outcome.fault != Fault::none) {
      outcome = {done.outcome.fault, lines + done.outcome.line, lines + done.outcome.line - 1};
      return false;
    }
    lines += done.outcome.lines;
    text.write(done.text);
    return true;
  };
  for (Block block; reader.next(block);) {
    in_flight.push_back(pool.submit([kernels, cipher_block = std::move(block.cipher)] {
      MemorySource source(cipher_block);
      StringSink sink;
      Decoded done;
      done.outcome = decrypt(source, sink, kernels);
      done.text = sink.bytes();
      return done;
    }));
    block = Block();
    if (in_flight.size() >= 2 * threads && !write_oldest()) return outcome;
  }
  while (!in_flight.empty()) {
    if (!write_oldest()) return outcome;
  }
  if (reader.too_long()) return {Fault::line_too_long, lines + 1, lines};
  return {Fault::none, 0, lines};
}

}  // namespace kestrom
