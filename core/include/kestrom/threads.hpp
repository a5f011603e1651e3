// Converting and writing side by side: a writer thread behind any sink, and decryption of blocks
// of whole lines on several threads, written in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrom/convert.hpp"
#include "kestrom/io.hpp"

namespace kestrom {

// The threads to use when none are asked for: the machine's cores, at most kMaxThreads.
inline constexpr unsigned kMaxThreads = 8;
unsigned default_threads();

// A few hundred KiB of whole lines: large enough to keep a thread busy, small enough that all
// the blocks in flight stay within a few MiB.
inline constexpr std::size_t kDecodingBlock = std::size_t{1} << 18;

// Passes the bytes to `sink` on a thread of its own, in pieces of about 1 MiB with at most two
// waiting, so that the caller converts while the last piece is written. A write error of the
// sink comes out of the next write() or finish(). finish() must be called before the bytes
// count as written; without it the destructor stops the thread and drops what waits.
class BackgroundSink final : public ByteSink {
 public:
  explicit BackgroundSink(ByteSink& sink);
  ~BackgroundSink() override;
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  void write(std::string_view bytes) override;
  // Writes what is left and waits for it; throws the sink's error, if it had one.
  void finish();

 private:
  void hand_off();
  void run();
  void rethrow_failure();

  ByteSink& sink_;
  std::string filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool writing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread writer_;
};

// As decrypt(), on `threads` threads: blocks of whole lines are decoded side by side and written
// in order. Memory grows with threads times the block size, not with the input. A refused line
// is reported with its true number, and nothing after its block is written.
// @param block the bytes of cipher a thread takes at a time, at least 64: more where waking a
//        thread costs more
Outcome decrypt_parallel(ByteSource& cipher, ByteSink& text, unsigned threads,
                         std::size_t block = kDecodingBlock, const kernels::Set* kernels = nullptr);

}  // namespace kestrom
