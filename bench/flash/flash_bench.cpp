// flash_bench.cpp -- what the flash screening costs a frame (kv2005-capture --flash screens
// every frame of the show as it is drawn, about 11000 of them): the analysis alone, on
// made frames at the capture's sizes. The frames are a detailed picture scrolling a few
// pixels a frame under a patch that flashes twice a second, so that every measure works
// as it does on the show: most pixels change from frame to frame, the blocks' counters
// turn, the stripe scans meet edges everywhere.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tools/flash/flash.h"

namespace {

constexpr int kFps = 60;
constexpr int kFrames = 60;  // a second of frames, cycled

uint8_t Noise(uint32_t x, uint32_t y) {
  uint32_t h = x * 73856093u ^ y * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<uint8_t>(h);
}

std::vector<std::vector<uint8_t>> MakeFrames(int width, int height) {
  std::vector<std::vector<uint8_t>> frames(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    std::vector<uint8_t>& frame = frames[static_cast<size_t>(n)];
    frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const bool lit = (n / 15) % 2 == 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = frame.data() + (static_cast<size_t>(y) * width + x) * 3;
        // Soft detail: the noise of 4 x 4 cells, moving 3 pixels a frame.
        const uint8_t level =
            Noise(static_cast<uint32_t>(x + 3 * n) / 4, static_cast<uint32_t>(y) / 4);
        const bool patch = x < width / 3 && y < height / 2;
        p[0] = patch && lit ? 250 : level;
        p[1] = patch && lit ? 250 : static_cast<uint8_t>(level / 2 + 40);
        p[2] = patch && lit ? 250 : static_cast<uint8_t>(255 - level);
      }
    }
  }
  return frames;
}

// One frame through the analysis (its CPU time, which load on the other core does not
// blur); the analysis runs on over the benchmark's iterations, as it does over the show.
void BM_FlashAnalysisPerFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::vector<std::vector<uint8_t>> frames = MakeFrames(width, height);
  flash::Analysis analysis(width, height, kFps);
  size_t n = 0;
  for (auto _ : state) {
    analysis.AddFrame(frames[n % frames.size()].data());
    ++n;
  }
  benchmark::DoNotOptimize(analysis.Result().worstGeneral);
}
BENCHMARK(BM_FlashAnalysisPerFrame)
    ->Args({800, 600})
    ->Args({320, 240})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
