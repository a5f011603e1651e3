// The lock and the wait that threads hand work to each other with. On Windows they are the
// system's slim lock and condition variable: the C++ runtime's there (winpthreads) waits on
// kernel objects, which under Wine costs a round trip to its server for each wait and wake-up,
// about ten for every block the decryptor hands over.
#pragma once

#include <mutex>
#if !defined(_WIN32)
#include <condition_variable>
#endif

namespace kestrom {

#if defined(_WIN32)

// An SRWLOCK, taken exclusively; as std::mutex for std::lock_guard and std::unique_lock.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class ConditionVariable;
  void* state_ = nullptr;  // the SRWLOCK, whose start is all zero bits
};

// A CONDITION_VARIABLE over a Mutex; as std::condition_variable.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  void notify_one();
  void notify_all();
  // @pre lock holds its mutex
  void wait(std::unique_lock<Mutex>& lock);
  template <typename Ready>
  void wait(std::unique_lock<Mutex>& lock, Ready ready) {
    while (!ready()) wait(lock);  // it may wake with nothing changed
  }

 private:
  void* state_ = nullptr;  // the CONDITION_VARIABLE, likewise
};

#else

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

#endif

}  // namespace kestrom
