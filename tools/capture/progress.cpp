// progress.cpp -- the progress bar, redrawn in place at most ten times a second.
#include "tools/capture/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace capture {

namespace {

std::string MinutesSeconds(double seconds) {
  const long long whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

// A total of zero or less becomes 1, so the bar's division in Update never divides by zero.
Progress::Progress(long long totalFrames)
    : total_(totalFrames > 0 ? totalFrames : 1),
      enabled_(::isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      lastDrawn_(start_) {}

void Progress::Update(long long framesDone, bool warmingUp) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // Redraws at most every 100 ms, except once all frames are done, so the final count is always
  // shown.
  if (framesDone < total_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;

  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double rate = elapsed > 0.0 ? static_cast<double>(framesDone) / elapsed : 0.0;
  // Time left is the remaining frames over the average rate: 300 of 1200 frames in 10 s is 30 fps,
  // so 900 / 30 gives "0:30 left".
  const std::string left =
      rate > 0.0 ? MinutesSeconds(static_cast<double>(total_ - framesDone) / rate) + " left" : "";
  constexpr int kBarWidth = 30;
  // With 300 of 1200 frames, 30 * 300 / 1200 fills 7 of the 30 cells.
  const int filled = static_cast<int>(kBarWidth * framesDone / total_);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  // The carriage return redraws over the same line, and the trailing erase clears what a longer
  // earlier line left.
  std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %s%s\033[K", bar.c_str(), framesDone,
               total_, rate, left.c_str(), warmingUp ? "  (warming up)" : "");
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!enabled_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

}  // namespace capture
