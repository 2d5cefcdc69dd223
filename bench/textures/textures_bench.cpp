// textures_bench.cpp -- what the show's 20 texture uploads (mipmaps included) cost
// at start-up, run as StartShow runs them: the scene loaders in their order.
//
// FreshProcess starts this program anew for every iteration, so each measurement
// pays what the show pays once: the embedded bitmaps paged in, GLU and Mesa's
// texture paths touched for the first time. The child times the loaders alone
// (not the context creation) and reports the nanoseconds on its standard output.
// WarmProcess repeats the loaders in one process, each time in a new context.
// Single bitmaps show where the time goes by size.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/headless/headless.h"
#include "app/headless/offscreen.h"
#include "render/bitmap_texture.h"
#include "render/gl.h"
#include "show/scenes.h"

extern char** environ;

namespace {

constexpr const char* kChildFlag = "--upload-child";

void RunLoaders() {
  LoadIntroScene();
  LoadPictureScene();
  LoadSlideshowScene();
  LoadTunnelScene();
  LoadCubeScene();
  glFinish();
}

// The child: one context, the loaders once, the time on standard output.
int UploadChild() {
  headless::Reset();
  if (!offscreen::Open(800, 600)) return 1;
  offscreen::SetClocks(0.0f, 0.0f, 0.0);
  const auto start = std::chrono::steady_clock::now();
  RunLoaders();
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%lld\n", static_cast<long long>(ns.count()));
  return 0;
}

// Runs this program as an upload child; the loaders' time in seconds, or a negative
// value on failure.
double TimeFreshProcess() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  char self[] = "/proc/self/exe";
  char flag[32];
  std::snprintf(flag, sizeof flag, "%s", kChildFlag);
  char* argv[] = {self, flag, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string out;
  char buffer[64];
  ssize_t got = 0;
  while (spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(pipeEnds[0]);
  if (spawned != 0) return -1.0;
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return -1.0;
  return std::strtod(out.c_str(), nullptr) * 1e-9;
}

void BM_StartShowUploads_FreshProcess(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = TimeFreshProcess();
    if (seconds < 0.0) {
      state.SkipWithError("the upload child failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_StartShowUploads_FreshProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartShowUploads_WarmProcess(benchmark::State& state) {
  headless::Reset();
  for (auto _ : state) {
    state.PauseTiming();
    offscreen::Open(800, 600);
    state.ResumeTiming();
    RunLoaders();
    state.PauseTiming();
    ReleaseIntroScene();
    offscreen::Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartShowUploads_WarmProcess)->Iterations(10)->Unit(benchmark::kMillisecond);

// One bitmap at a time: 201 (800 x 600 to 1024 x 512), 203 (640 x 480 to 512 x 512),
// 121 (512 x 512, no rescale), 180 (365 x 343 to 256 x 256), 122 (1 x 1).
void BM_LoadBitmapTexture(benchmark::State& state) {
  const auto id = static_cast<uint16_t>(state.range(0));
  offscreen::Open(64, 64);
  for (auto _ : state) {
    const GLuint texture = LoadBitmapTexture(id);
    glFinish();
    state.PauseTiming();
    glDeleteTextures(1, &texture);
    state.ResumeTiming();
  }
  offscreen::Close();
}
BENCHMARK(BM_LoadBitmapTexture)->Arg(201)->Arg(203)->Arg(121)->Arg(180)->Arg(122)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return UploadChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
