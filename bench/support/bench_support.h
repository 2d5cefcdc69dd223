// bench_support.h -- what the benchmarks share: the process's CPU time, which load on
// the other core does not blur, percentiles of a run's samples, this program run
// again as a fresh process (a cold start each time), and the show's own frame step
// at chosen clocks.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;  // POSIX: what the program was started with

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/offscreen_show/offscreen_show.h"

namespace bench {

// The headless performance counter's rate while a benchmark draws the show.
inline constexpr int64_t kShowTicksPerSecond = 1'000'000;

// The show's start-up on a fresh offscreen context of this size, as the capture runs
// it: the counter at zero, the loaders (warm-up or not), the real soundtrack as a
// decode stream for the music clock and the beat probe. False when the show would stop
// there.
inline bool LoadShowOffscreen(int width, int height, const char* musicFile, WarmUp warmUp) {
  std::string error;
  const offscreen_show::Setup setup{width, height, kShowTicksPerSecond, musicFile, warmUp};
  return offscreen_show::Start(setup, error);
}

// One frame through the show's own frame step, at these music and animation times.
inline void RunShowFrameAt(double musicSeconds, double animationSeconds) {
  offscreen_show::RunFrame(std::llround(animationSeconds * kShowTicksPerSecond), musicSeconds);
}

// Releases the show and its context.
inline void UnloadShowOffscreen() { offscreen_show::Stop(); }

// CPU seconds of this process, every thread included.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The sample at this fraction (0 to 1) of the sorted values; values must not be empty.
inline double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// Runs this program again with these arguments and returns what it wrote on standard
// output; empty when it could not be started or did not exit with 0.
inline std::string RunSelf(std::vector<std::string> arguments) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::string self = "/proc/self/exe";
  std::vector<char*> argv{self.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  char buffer[256];
  ssize_t got = 0;
  while (spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  if (spawned != 0) return {};
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out;
}

}  // namespace bench
