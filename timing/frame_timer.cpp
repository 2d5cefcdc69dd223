// frame_timer.cpp -- the animation clock over the platform's performance counter.
#include "timing/frame_timer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

float animSeconds = 0.0f;
FrameTimer* frameTimer = nullptr;

// -1 marks the reciprocal as not yet computed.
static double secondsPerTick = -1.0;

// A clock the show cannot run without: say so on standard output and stop at once,
// without the normal shutdown.
[[noreturn]] static void StopForMissingClock(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
  std::_Exit(EXIT_FAILURE);
}

double ClockSeconds() {
  if (secondsPerTick == -1.0) {
    int64_t frequency = 0;
    if (!platform::QueryPerformanceFrequency(frequency)) StopForMissingClock("No freqency !!!\n");
    secondsPerTick = 1.0 / static_cast<double>(frequency);
  }
  int64_t counter = 0;
  if (!platform::QueryPerformanceCounter(counter)) StopForMissingClock("No timer !!!\n");
  return static_cast<double>(counter) * secondsPerTick;
}

void FrameTimer::Start() {
  lastReading = ClockSeconds();
  delta = 0.0;
  total = 0.0;
}

void FrameTimer::Update() {
  const double now = ClockSeconds();
  const double elapsed = now - lastReading;
  lastReading = now;
  delta = elapsed;
  total += elapsed;
}

void CreateFrameTimer() {
  if (frameTimer != nullptr) return;
  // Lives until the process ends; started once more so lastReading is this moment.
  frameTimer = new FrameTimer;
  frameTimer->Start();
}

double UpdateAnimationTime() {
  frameTimer->Update();
  return frameTimer->total;
}

double FrameDelta() { return frameTimer->delta; }
