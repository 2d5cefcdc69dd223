// progress.h -- a one-line progress bar on standard error, drawn only when it is a
// terminal: frames done, frames per second, time left.
#pragma once

#include <chrono>

namespace capture {

class Progress {
 public:
  explicit Progress(long long totalFrames);
  // Frames drawn so far; warm-up frames are drawn but not saved.
  void Update(long long framesDone, bool warmingUp);
  // Clears the line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  long long total_;
  bool enabled_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
};

}  // namespace capture
