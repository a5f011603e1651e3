// A fixed set of worker threads that take jobs in the order they were given.
#pragma once

#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "kestrom/sync.hpp"

namespace kestrom::internal {

class ThreadPool {
 public:
  // A job learns the number of the worker that runs it, in [0, size()), for state kept per
  // worker (not in a thread_local: mingw-w64's thread-local destructors crash at thread exit).
  using Job = std::function<void(unsigned worker)>;

  // Throws std::system_error or std::bad_alloc when the threads cannot be had (a memory limit
  // leaves no room for their stacks), having ended those it started.
  explicit ThreadPool(unsigned threads);
  // Runs the jobs still waiting, then ends the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(workers_.size()); }
  // @pre job throws nothing
  void submit(Job job);
  // Runs the oldest job still waiting on the calling thread, as worker size(); false when none
  // waits. A caller that would wait for a job's result does one meanwhile instead.
  bool run_waiting();

 private:
  void stop();
  void run(unsigned worker);

  std::vector<std::thread> workers_;
  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
};

}  // namespace kestrom::internal
