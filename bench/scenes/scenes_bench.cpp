// scenes_bench.cpp -- what one frame of each scene costs on Mesa's software renderer,
// offscreen at the show's two window sizes.
//
// Three measures per scene and size, each over a few hundred frames spread over the
// scene's slot (so the tumbling, the gate and the pictures all take their turn):
//   frame   the scene drawn and finished (glFinish): what the show waits for;
//   issue   only the time until the renderer returns: our calls and the driver's
//           vertex work, before rasterisation (which llvmpipe does on its own threads);
//   tiny    the whole frame with a 1 x 1 viewport: everything but the pixels.
// Each reports the median and the 95th percentile in milliseconds as counters, and
// cpu_ms, the median CPU time of the whole process per frame (llvmpipe's raster
// threads included): on a busy machine the wall times grow, that one much less.
// Beside them: the intro with its mesh emptied, as it was before the knot filled it
// (what the knot costs), and the raster floor: the same frame measures over N
// full-screen layers of one trilinear-filtered texture, added up, and nothing else (what
// the pixels alone cost; a scene covering the screen that many times cannot beat it).
// The geometry the scenes compute themselves is measured on its own at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "bench/support/bench_support.h"
#include "render/gl.h"
#include "show/cube_scene.h"
#include "show/intro_scene.h"
#include "show/tunnel_scene.h"

namespace {

struct SceneSlot {
  const char* name;
  float firstSecond;  // music time of the first sampled frame
  float lastSecond;   // and of the last
  bool emptyMesh;     // the intro drawn with its mesh's faces taken away
};

// Sampled times lie inside each scene's slot; the intro's straddle the gate at 13.73.
constexpr SceneSlot kScenes[] = {
    {"intro", 1.0f, 27.4f, false},       {"intro_empty", 1.0f, 27.4f, true},
    {"cube", 27.5f, 41.1f, false},       {"picture", 41.2f, 58.5f, false},
    {"slideshow", 58.6f, 123.4f, false}, {"tunnel", 123.5f, 200.0f, false},
};

enum class Measure { Frame, Issue, Tiny };

constexpr int kFrames = 300;
constexpr double kLoadingSeconds = 0.3;  // the animation clock runs ahead of the music

int openWidth = 0, openHeight = 0;

// One context per size, with every scene loaded as start-up does.
bool OpenShow(int width, int height) {
  if (openWidth == width && openHeight == height) return true;
  if (openWidth != 0) bench::UnloadShowOffscreen();
  if (!bench::LoadShowOffscreen(width, height, KV_MUSIC_FILE, WarmUp::kSkip)) return false;
  openWidth = width;
  openHeight = height;
  return true;
}

void BM_SceneFrame(benchmark::State& state, SceneSlot scene, Measure measure) {
  using Clock = std::chrono::steady_clock;
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  if (!OpenShow(width, height)) {
    state.SkipWithError("cannot start the show offscreen");
    return;
  }
  glViewport(0, 0, measure == Measure::Tiny ? 1 : width, measure == Measure::Tiny ? 1 : height);

  // A face count of 0 is what the passes met before the mesh was filled: an empty
  // glBegin/glEnd pair and their texture set-up.
  TexturedMesh& mesh = GetIntroMesh();
  const int32_t faceCount = mesh.faceCount;
  if (scene.emptyMesh) mesh.faceCount = 0;

  const float step = (scene.lastSecond - scene.firstSecond) / kFrames;
  auto drawFrame = [&](int frame) {
    const float music = scene.firstSecond + step * static_cast<float>(frame % kFrames);
    bench::RunShowFrameAt(music, music + kLoadingSeconds);
  };
  // Warm-up: the first frames after loading pay for texture residency.
  for (int frame = 0; frame < 5; ++frame) drawFrame(frame);
  glFinish();

  std::vector<double> milliseconds, cpuMilliseconds;
  milliseconds.reserve(kFrames);
  cpuMilliseconds.reserve(kFrames);
  int frame = 0;
  for (auto _ : state) {
    const double cpuStart = bench::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    drawFrame(frame++);
    if (measure != Measure::Issue) glFinish();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (measure == Measure::Issue) glFinish();  // kept out of the issue time
    state.SetIterationTime(seconds);
    milliseconds.push_back(seconds * 1000.0);
    cpuMilliseconds.push_back((bench::ProcessCpuSeconds() - cpuStart) * 1000.0);
  }
  glViewport(0, 0, width, height);
  mesh.faceCount = faceCount;
  state.counters["median_ms"] = bench::Percentile(milliseconds, 0.5);
  state.counters["p95_ms"] = bench::Percentile(milliseconds, 0.95);
  state.counters["cpu_ms"] = bench::Percentile(cpuMilliseconds, 0.5);
}

// The raster floor: `layers` full-screen quads of the intro's 800 x 600 picture (a
// 1024 x 512 mipmapped texture), added up, with a cleared colour and depth buffer.
void BM_RasterFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int layers = static_cast<int>(state.range(2));
  OpenShow(width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(0xFFFFF);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GetIntroSceneTextures().meshBase);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  auto drawFrame = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int layer = 0; layer < layers; ++layer) {
      // Each layer samples a little further in, so no two are the same texels.
      const float inset = 0.02f * static_cast<float>(layer);
      glBegin(GL_QUADS);
      glTexCoord2f(inset, inset);
      glVertex3f(-1.0f, -1.0f, 0.0f);
      glTexCoord2f(1.0f - inset, inset);
      glVertex3f(1.0f, -1.0f, 0.0f);
      glTexCoord2f(1.0f - inset, 1.0f - inset);
      glVertex3f(1.0f, 1.0f, 0.0f);
      glTexCoord2f(inset, 1.0f - inset);
      glVertex3f(-1.0f, 1.0f, 0.0f);
      glEnd();
    }
  };
  for (int frame = 0; frame < 5; ++frame) drawFrame();
  glFinish();

  std::vector<double> milliseconds, cpuMilliseconds;
  for (auto _ : state) {
    const double cpuStart = bench::ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    drawFrame();
    glFinish();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    milliseconds.push_back(seconds * 1000.0);
    cpuMilliseconds.push_back((bench::ProcessCpuSeconds() - cpuStart) * 1000.0);
  }
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  state.counters["median_ms"] = bench::Percentile(milliseconds, 0.5);
  state.counters["p95_ms"] = bench::Percentile(milliseconds, 0.95);
  state.counters["cpu_ms"] = bench::Percentile(cpuMilliseconds, 0.5);
}

void RegisterSceneBenchmarks() {
  const std::pair<Measure, const char*> measures[] = {
      {Measure::Frame, "frame"}, {Measure::Issue, "issue"}, {Measure::Tiny, "tiny"}};
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1024, 768}}) {
    for (const SceneSlot& scene : kScenes) {
      for (const auto& [measure, label] : measures) {
        const std::string name = std::string("Scene/") + scene.name + "/" + label;
        benchmark::RegisterBenchmark(name.c_str(), BM_SceneFrame, scene, measure)
            ->Args({width, height})
            ->Iterations(kFrames)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
    for (const int layers : {1, 2, 3, 4}) {
      benchmark::RegisterBenchmark("Floor/layers", BM_RasterFloor)
          ->Args({width, height, layers})
          ->Iterations(kFrames)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

// The scenes' own arithmetic, without GL: the tunnel's 512 points and the lattice's
// 216 x 24 vertices.
void BM_TunnelPoints(benchmark::State& state) {
  static TunnelPoints points;
  float seconds = 123.5f;
  for (auto _ : state) {
    FillTunnelPoints(seconds, points);
    benchmark::DoNotOptimize(points);
    seconds += 1.0f / 60.0f;
  }
}
BENCHMARK(BM_TunnelPoints)->Unit(benchmark::kMicrosecond);

void BM_LatticeVertices(benchmark::State& state) {
  float shift = 0.0f;
  for (auto _ : state) {
    const LatticeCenters centers = ComputeLatticeCenters(4.0f, 20.0f, 0.0f, 0.0f, 0.0f, 4.1f);
    float sum = 0.0f;
    for (const float x : centers.x)
      for (const float y : centers.y)
        for (const float z : centers.z)
          for (int corner = 0; corner < 24; ++corner) {
            const CubeVertex v = MakeCubeVertex(corner, 4.0f, x, y, z, shift);
            sum += v.x + v.s1;
          }
    benchmark::DoNotOptimize(sum);
    shift += 0.01f;
  }
}
BENCHMARK(BM_LatticeVertices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterSceneBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::UnloadShowOffscreen();
  return 0;
}
