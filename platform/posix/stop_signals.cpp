// What a stop signal (Ctrl+C, a hang-up, a kill) runs before the program ends as the signal ends
// it.
#include "stop_signals.hpp"

#include <signal.h>

#include <atomic>

namespace kestrom::posix {

namespace {

constexpr int kMaxCleanups = 4;
void (*cleanups[kMaxCleanups])();
std::atomic<int> cleanup_count{0};

extern "C" void stop(int signal) {
  for (int i = cleanup_count.load() - 1; i >= 0; --i) cleanups[i]();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void on_stop(void (*cleanup)()) {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
    return true;
  }();
  (void)installed;
  const int count = cleanup_count.load();
  if (count < kMaxCleanups) {
    cleanups[count] = cleanup;
    cleanup_count.store(count + 1);
  }
}

}  // namespace kestrom::posix
