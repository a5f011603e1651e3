// The signals that stop a run (Ctrl+C, SIGTERM, a closed terminal, Ctrl+\): one handler undoes
// what the run has left half-done (a temporary file, a terminal in raw mode, a pushed title),
// then ends the process by the same signal.
#pragma once

#include <signal.h>

namespace kestrom::posix {

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// @param cleanup async-signal-safe; run at a stop, the last one added first
void on_stop(void (*cleanup)());

}  // namespace kestrom::posix
