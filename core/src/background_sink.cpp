// The writer thread: output written while the next bytes are converted.
#include "kestrom/background_sink.hpp"

#include <algorithm>

namespace kestrom {

namespace {
constexpr std::size_t kMaxWaiting = 2;
// Filling, waiting and being written: every piece there can be at once.
constexpr std::size_t kMaxPieces = kMaxWaiting + 2;
}  // namespace

BackgroundSink::BackgroundSink(ByteSink& sink, std::size_t piece) : sink_(sink), piece_(piece) {
  // Everything the writer needs is had before it starts, so that running out of memory here
  // leaves no thread behind, and the writer allocates nothing of its own.
  filling_.reserve(piece_);
  spare_.reserve(kMaxPieces);
  writer_ = std::thread([this] { run(); });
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
    const std::size_t room = piece_ - std::min(piece_, filling_.size());
    if (room == 0) {
      hand_off();
      continue;
    }
    const std::size_t n = std::min(room, bytes.size());
    filling_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
}

void BackgroundSink::write_translated(std::string_view bytes) {
  // Set before the first hand-off, after which the writer thread reads it; never set again.
  if (!translated_) translated_ = true;
  write(bytes);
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
  filling_.reserve(piece_);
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
      if (translated_) {
        sink_.write_translated(piece);
      } else {
        sink_.write(piece);
      }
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

}  // namespace kestrom
