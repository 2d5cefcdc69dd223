// stop.cpp -- the stop flag, set from the signal handler.
#include "tools/capture/stop.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace capture {

namespace {

// Lock-free, so the handler may set it and any thread may read it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) { stopRequested.store(true, std::memory_order_relaxed); }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested.load(std::memory_order_relaxed); }

}  // namespace capture
