// startup_bench.cpp -- the first frame on each of the show's cues against the frames
// after it, in a fresh process, with and without the start-up warm-up; and what the
// warm-up adds to start-up.
//
// Each measurement runs this program anew as a child, which starts the show as
// the show does (show/show.h: the clock, the loaders, the warm-up or not) on an offscreen context,
// then draws the frames the main loop would draw from each cue on, at 60 frames a
// second, with the music's decode stream at the same time so that the beat probe
// fires as in the show. A cue is where a scene begins or something new appears in
// one: the intro, its invitation text, the cube lattice, each picture, the tunnel.
// The child prints, per cue, the first frame's CPU time and the median of the frames
// after it (the CPU time of the whole process, llvmpipe's threads included, which
// load on the machine barely moves), and the warm-up's time.
//
// The parent reports, per cue, first / median as a ratio (the mean over the
// children), the worst cue, the slowest of the other frames over its cue's median
// (worst_later: a stall that comes a few frames late), and the warm-up's
// milliseconds. The children run with Mesa's on-disk shader cache off, as on a
// machine that has never run the show; set KV_BENCH_SHADER_CACHE=1 to keep it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "render/gl.h"
#include "show/show.h"
#include "show/timeline.h"
#include "show/warm_up.h"

namespace {

constexpr const char* kChildFlag = "--startup-child";
constexpr int kFramesPerSecond = 60;

struct Cue {
  const char* name;
  float music;  // music time of the cue's first frame
  int frames;   // frames drawn from it on
};

// In show order, so that each cue meets the driver as the show would.
constexpr Cue kCues[] = {
    {"intro", 1.0f / kFramesPerSecond, 24},
    {"intro_text", 13.74f, 12},
    {"cube", timelineSlots[1].start, 24},
    {"picture", timelineSlots[2].start, 12},
    {"picture_2", CueSeconds(secondPictureChange), 12},
    {"slideshow", timelineSlots[3].start, 12},
    {"slide_2", CueSeconds(slideChanges[0]), 12},
    {"slide_3", CueSeconds(slideChanges[1]), 12},
    {"slide_4", CueSeconds(slideChanges[2]), 12},
    {"slide_5", CueSeconds(slideChanges[3]), 12},
    {"slide_6", CueSeconds(slideChanges[4]), 12},
    {"slide_7", CueSeconds(slideChanges[5]), 12},
    {"slide_8", CueSeconds(slideChanges[6]), 12},
    {"slide_9", CueSeconds(slideChanges[7]), 12},
    {"tunnel", timelineSlots[4].start, 24},
};

constexpr double kLoadingSeconds = 0.3;  // the animation clock runs ahead of the music

// The child: the show's start-up, then the frames of every cue. Prints
// "warmup <wall ms> <cpu ms> 0" and, for each cue, "<cue> <first> <median> <slowest>":
// the CPU milliseconds of its first frame, and the median and slowest of the others.
int StartupChild(bool warmUp, int width, int height) {
  if (!bench::LoadShowOffscreen(width, height, KV_MUSIC_FILE, WarmUp::kSkip)) return 1;
  glFinish();

  const double warmUpCpu = bench::ProcessCpuSeconds();
  const auto warmUpStart = std::chrono::steady_clock::now();
  if (warmUp) WarmUpScenes();
  const std::chrono::duration<double> warmUpWall = std::chrono::steady_clock::now() - warmUpStart;
  std::printf("warmup %.3f %.3f 0\n", warmUpWall.count() * 1e3,
              (bench::ProcessCpuSeconds() - warmUpCpu) * 1e3);

  for (const Cue& cue : kCues) {
    const long long firstFrame = std::llround(std::ceil(cue.music * kFramesPerSecond));
    std::vector<double> cpu;
    for (long long frame = firstFrame; frame < firstFrame + cue.frames; ++frame) {
      const double start = bench::ProcessCpuSeconds();
      const double music = static_cast<double>(frame) / kFramesPerSecond;
      bench::RunShowFrameAt(music, kLoadingSeconds + music);
      glFinish();
      cpu.push_back((bench::ProcessCpuSeconds() - start) * 1e3);
    }
    const double first = cpu.front();
    cpu.erase(cpu.begin());
    std::printf("%s %.3f %.3f %.3f\n", cue.name, first, bench::Percentile(cpu, 0.5),
                bench::Percentile(cpu, 1.0));
  }
  bench::UnloadShowOffscreen();
  return 0;
}

// Runs this program as a child and returns its standard output; empty when it failed.
std::string RunChild(bool warmUp, int width, int height) {
  return bench::RunSelf(
      {kChildFlag, warmUp ? "warm" : "cold", std::to_string(width), std::to_string(height)});
}

// Arguments: warm-up (0 without, 1 with), width, height.
void BM_FirstFrameOverMedian_FreshProcess(benchmark::State& state) {
  const bool warmUp = state.range(0) != 0;
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  state.SetLabel(warmUp ? "with the warm-up" : "without the warm-up");
  std::map<std::string, double> ratioSums;
  double warmUpWall = 0.0, warmUpCpu = 0.0, worstSum = 0.0, worstLaterSum = 0.0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const std::string out = RunChild(warmUp, width, height);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (out.empty()) {
      state.SkipWithError("the start-up child failed");
      return;
    }
    std::istringstream lines(out);
    std::string name;
    double a = 0.0, b = 0.0, c = 0.0, worst = 0.0, worstLater = 0.0;
    while (lines >> name >> a >> b >> c) {
      if (name == "warmup") {
        warmUpWall += a;
        warmUpCpu += b;
      } else if (b > 0.0) {
        ratioSums[name] += a / b;
        worst = std::max(worst, a / b);
        worstLater = std::max(worstLater, c / b);
      }
    }
    worstSum += worst;
    worstLaterSum += worstLater;
  }
  const double n = static_cast<double>(state.iterations());
  for (const auto& [name, sum] : ratioSums) state.counters[name] = sum / n;
  state.counters["worst"] = worstSum / n;
  state.counters["worst_later"] = worstLaterSum / n;
  state.counters["warmup_ms"] = warmUpWall / n;
  state.counters["warmup_cpu_ms"] = warmUpCpu / n;
}
BENCHMARK(BM_FirstFrameOverMedian_FreshProcess)
    ->ArgsProduct({{0, 1}, {800}, {600}})
    ->Args({0, 1024, 768})
    ->Args({1, 1024, 768})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 4 && std::strcmp(argv[1], kChildFlag) == 0) {
    return StartupChild(std::strcmp(argv[2], "warm") == 0, std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (std::getenv("KV_BENCH_SHADER_CACHE") == nullptr)
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
