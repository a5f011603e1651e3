// The worker threads of the parallel decryptor.
#include "thread_pool.hpp"

namespace kestrom::internal {

ThreadPool::ThreadPool(unsigned threads) {
  try {
    workers_.reserve(threads);
    for (unsigned worker = 0; worker < threads; ++worker) {
      workers_.emplace_back([this, worker] { run(worker); });
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, and destroying a joinable std::thread
    // terminates the program, so the workers already started are joined here.
    stop();
    throw;
  }
}

ThreadPool::~ThreadPool() {
  stop();
}

void ThreadPool::submit(Job job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_one();
}

bool ThreadPool::run_waiting() {
  Job job;
  {
    const std::lock_guard lock(mutex_);
    if (jobs_.empty()) return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  // Runs unlocked, so the job may itself submit. Two threads here at once would pass the same
  // number.
  job(size());
  return true;
}

void ThreadPool::stop() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so that a worker between its test and its sleep cannot miss the
    // wake-up.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void ThreadPool::run(unsigned worker) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
      // Empty here means stopping_ is set; testing the queue rather than the flag lets leftover
      // jobs run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(worker);
  }
}

}  // namespace kestrom::internal
