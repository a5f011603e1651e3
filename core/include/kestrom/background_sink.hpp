// The writer thread: a sink that writes on a thread of its own while the caller converts.
#pragma once

#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kestrom/io.hpp"
#include "kestrom/sync.hpp"

namespace kestrom {

// Passes the bytes to `sink` on a thread of its own, in pieces of `piece` bytes with at most two
// waiting, so that the caller converts while the last piece is written. A write error of the
// sink comes out of the next write() or finish(). finish() must be called before the bytes
// count as written; without it the destructor stops the thread and drops what waits.
// Throws std::system_error or std::bad_alloc when the thread cannot be had.
class BackgroundSink final : public ByteSink {
 public:
  explicit BackgroundSink(ByteSink& sink, std::size_t piece = kDefaultPiece);
  static constexpr std::size_t kDefaultPiece = std::size_t{1} << 20;
  ~BackgroundSink() override;
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  void write(std::string_view bytes) override;
  bool text_mode() const override { return sink_.text_mode(); }
  void write_translated(std::string_view bytes) override;
  // Writes what is left and waits for it; throws the sink's error, if it had one.
  void finish();

 private:
  void hand_off();
  void run();
  void rethrow_failure();

  ByteSink& sink_;
  std::size_t piece_;
  std::string filling_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool translated_ = false;  // the writer uses write_translated(), throughout
  bool writing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread writer_;
};

}  // namespace kestrom
