// textures_bench.cpp -- what the show's 20 texture uploads (mipmaps included) cost
// at start-up, in the order StartShow's loaders make them, with GLU's
// gluBuild2DMipmaps and with the chain built on the CPU (render/mipmap_chain.h).
//
// The FreshProcess benchmarks start this program anew for every measurement, so
// each pays what the show pays once: the embedded bitmaps paged in, Mesa's texture
// paths touched and its texture memory faulted in for the first time. The child
// times the uploads alone (not the context creation) and prints wall and CPU
// seconds: with GLU, with the chain, or through the scene loaders themselves.
// SideBySide runs GLU and the chain in every iteration and reports GLU's time over
// the chain's. The warm benchmarks repeat the work in one process.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/support/bench_support.h"
#include "platform/headless/headless.h"
#include "platform/headless/offscreen.h"
#include "platform/platform.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "render/mipmap_chain.h"
#include "resources/bitmap_ids.h"
#include "show/show.h"

namespace {

constexpr const char* kChildFlag = "--upload-child";

// The bitmaps as the loaders load them: intro, picture, slideshow, tunnel, cube.
constexpr std::array<uint16_t, 20> kStartShowOrder{
    kMeshPatternBitmap,   kValleyBitmap,    kTitleBitmap,    kInvitationBitmap,
    kHarbourBitmap,       kPartyHallBitmap, kValleyBitmap,   kNebulaBitmap,
    kCircuitBitmap,       kFireBitmap,      kGlacierBitmap,  kSpheresBitmap,
    kReefBitmap,          kForestBitmap,    kStageBitmap,    kTunnelWallBitmap,
    kTunnelOverlayBitmap, kCubeFaceBitmap,  kCubeTintBitmap, kCubeOverlayBitmap};

enum class Path { Glu, Chain, Loaders };

constexpr const char* kPathNames[] = {"glu", "chain", "loaders"};
constexpr const char* kPathLabels[] = {"gluBuild2DMipmaps", "mipmap chain",
                                       "the scene loaders (LoadBitmapTexture)"};

// LoadBitmapTexture's steps, with the mipmaps built one way or the other, or the
// scene loaders themselves.
void UploadAll(Path path) {
  if (path == Path::Loaders) {
    headless::Reset();
    LoadShow(WarmUp::kSkip);
    glFinish();
    return;
  }
  for (const uint16_t id : kStartShowOrder) {
    const auto bitmap = ParseBitmapFile(platform::FindBitmapResource(id));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    if (path == Path::Glu) {
      gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, bitmap->width, bitmap->height, GL_BGR_EXT,
                        GL_UNSIGNED_BYTE, bitmap->rows.data());
    } else {
      BuildMipmapChainBgr(bitmap->width, bitmap->height, bitmap->rows);
    }
  }
  glFinish();
}

// The child: one context, the uploads once, the time on standard output.
int UploadChild(const char* pathName) {
  if (!offscreen::Open(800, 600)) return 1;
  Path path = Path::Chain;
  for (const Path p : {Path::Glu, Path::Chain, Path::Loaders}) {
    if (std::strcmp(pathName, kPathNames[static_cast<int>(p)]) == 0) path = p;
  }
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = bench::ProcessCpuSeconds();
  UploadAll(path);
  const double cpu = bench::ProcessCpuSeconds() - cpuStart;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  std::printf("%.9f %.9f\n", wall.count(), cpu);
  return 0;
}

struct Timing {
  double wall = -1.0;  // seconds; negative when the child failed
  double cpu = 0.0;    // CPU seconds of the child's threads, which load on the machine barely moves
};

// Runs this program as an upload child and returns the uploads' time.
Timing TimeFreshProcess(Path path) {
  const std::string out = bench::RunSelf({kChildFlag, kPathNames[static_cast<int>(path)]});
  Timing timing;
  if (std::sscanf(out.c_str(), "%lf %lf", &timing.wall, &timing.cpu) != 2) return {};
  return timing;
}

void BM_StartShowUploads_FreshProcess(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  state.SetLabel(kPathLabels[state.range(0)]);
  double cpu = 0.0;
  for (auto _ : state) {
    const Timing timing = TimeFreshProcess(path);
    if (timing.wall < 0.0) {
      state.SkipWithError("the upload child failed");
      break;
    }
    state.SetIterationTime(timing.wall);
    cpu += timing.cpu;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_StartShowUploads_FreshProcess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// Both paths in every iteration, so load on the machine weighs on both alike; the
// ratios are GLU's time over the chain's, by the wall clock and in CPU time.
void BM_StartShowUploads_SideBySide(benchmark::State& state) {
  Timing glu{0.0, 0.0};
  Timing chain{0.0, 0.0};
  for (auto _ : state) {
    const Timing g = TimeFreshProcess(Path::Glu);
    const Timing c = TimeFreshProcess(Path::Chain);
    if (g.wall < 0.0 || c.wall < 0.0) {
      state.SkipWithError("an upload child failed");
      break;
    }
    glu.wall += g.wall;
    glu.cpu += g.cpu;
    chain.wall += c.wall;
    chain.cpu += c.cpu;
    state.SetIterationTime(c.wall);
  }
  if (chain.wall > 0.0 && chain.cpu > 0.0) {
    const double n = static_cast<double>(state.iterations());
    state.counters["glu_ms"] = glu.wall / n * 1e3;
    state.counters["chain_ms"] = chain.wall / n * 1e3;
    state.counters["glu_cpu_ms"] = glu.cpu / n * 1e3;
    state.counters["chain_cpu_ms"] = chain.cpu / n * 1e3;
    state.counters["glu_over_chain"] = glu.wall / chain.wall;
    state.counters["glu_over_chain_cpu"] = glu.cpu / chain.cpu;
  }
}
BENCHMARK(BM_StartShowUploads_SideBySide)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The show's start-up without its warm-up (the loaders), in one process, each time in a
// new context.
void BM_StartShowLoaders_WarmProcess(benchmark::State& state) {
  headless::Reset();
  for (auto _ : state) {
    state.PauseTiming();
    offscreen::Open(800, 600);
    state.ResumeTiming();
    LoadShow(WarmUp::kSkip);
    glFinish();
    state.PauseTiming();
    ReleaseShow();
    offscreen::Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartShowLoaders_WarmProcess)->Iterations(8)->Unit(benchmark::kMillisecond);

// One bitmap at a time, both paths, in one warm process: 201 (800 x 600 to
// 1024 x 512), 203 (640 x 480 to 512 x 512), 180 (365 x 343 to 256 x 256), 121
// (512 x 512, no rescale). Arguments: bitmap, path (0 GLU, 1 chain).
void BM_BuildMipmaps(benchmark::State& state) {
  const auto id = static_cast<uint16_t>(state.range(0));
  const Path path = state.range(1) == 0 ? Path::Glu : Path::Chain;
  state.SetLabel(path == Path::Glu ? "gluBuild2DMipmaps" : "mipmap chain");
  const auto bitmap = ParseBitmapFile(platform::FindBitmapResource(id));
  offscreen::Open(64, 64);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (auto _ : state) {
    if (path == Path::Glu) {
      gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, bitmap->width, bitmap->height, GL_BGR_EXT,
                        GL_UNSIGNED_BYTE, bitmap->rows.data());
    } else {
      BuildMipmapChainBgr(bitmap->width, bitmap->height, bitmap->rows);
    }
    glFinish();
  }
  offscreen::Close();
}
BENCHMARK(BM_BuildMipmaps)
    ->ArgsProduct({{kValleyBitmap, kCircuitBitmap, kCubeFaceBitmap, kTitleBitmap}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], kChildFlag) == 0) return UploadChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
