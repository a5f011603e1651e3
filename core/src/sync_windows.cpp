// The slim lock and condition variable of Windows, which wait without a kernel object.
#include "kestrom/sync.hpp"

#include <windows.h>

namespace kestrom {

namespace {
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));
PSRWLOCK srw(void*& state) {
  return reinterpret_cast<PSRWLOCK>(&state);
}
PCONDITION_VARIABLE condition(void*& state) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&state);
}
}  // namespace

void Mutex::lock() {
  AcquireSRWLockExclusive(srw(state_));
}

void Mutex::unlock() {
  ReleaseSRWLockExclusive(srw(state_));
}

void ConditionVariable::notify_one() {
  WakeConditionVariable(condition(state_));
}

void ConditionVariable::notify_all() {
  WakeAllConditionVariable(condition(state_));
}

void ConditionVariable::wait(std::unique_lock<Mutex>& lock) {
  SleepConditionVariableSRW(condition(state_), srw(lock.mutex()->state_), INFINITE, 0);
}

}  // namespace kestrom
