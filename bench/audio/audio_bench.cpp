// audio_bench.cpp -- what the music costs the show: opening the stream, decoding,
// the beat probe, and the processor share of playback (SDL's dummy driver, which
// plays at real-time pace without a sound card).
//
// Targets: open under 10 ms (whatever follows the track in its file), SpectrumLevel
// under 20 microseconds, playback under 1% of one core.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "bench/support/bench_support.h"

namespace {

const char* const kTrack = KV_SOUNDTRACK_FILE;

bool StartDummyOutput() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return audio::InitOutput(44100);
}

void BM_OpenDecodeStream(benchmark::State& state) {
  for (auto _ : state) {
    const uint32_t stream = audio::OpenDecodeStream(kTrack);
    if (stream == 0) {
      state.SkipWithError(audio::LastError());
      return;
    }
    audio::FreeStream(stream);
  }
}
BENCHMARK(BM_OpenDecodeStream)->Unit(benchmark::kMillisecond);

// The show's open: the file, its headers, the first samples and the decoder thread.
void BM_OpenPlaybackStream(benchmark::State& state) {
  if (!StartDummyOutput()) {
    state.SkipWithError(audio::LastError());
    return;
  }
  for (auto _ : state) {
    const uint32_t stream = audio::OpenStream(kTrack);
    if (stream == 0) {
      state.SkipWithError(audio::LastError());
      break;
    }
    audio::FreeStream(stream);
  }
  audio::FreeAudio();
}
BENCHMARK(BM_OpenPlaybackStream)->Unit(benchmark::kMillisecond);

// The track, then this many megabytes of zeros (left sparse), then a page of another
// stream, as a disk image or a damaged download may hold: the open must not depend on
// what follows the track. Written once per size in the temporary folder.
std::string TrackThenZerosThenForeignPage(int64_t megabytes) {
  std::ifstream in(kTrack, std::ios::binary);
  const std::string track{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t last = track.rfind("OggS");
  if (last == std::string::npos) return {};
  std::string page = track.substr(last);
  ogg_page view{};
  view.header = reinterpret_cast<unsigned char*>(page.data());
  view.header_len = 27 + view.header[26];
  view.body = view.header + view.header_len;
  view.body_len = static_cast<long>(page.size()) - view.header_len;
  view.header[14] ^= 0x5a;  // another serial number
  ogg_page_checksum_set(&view);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kv2005-bench-zeros-" + std::to_string(megabytes) +
                                                 "-" + std::to_string(::getpid()) + ".ogg"))
          .string();
  std::ofstream(path, std::ios::binary) << track;
  std::filesystem::resize_file(path, track.size() + (megabytes << 20));
  std::ofstream(path, std::ios::binary | std::ios::app) << page;
  return path;
}

void BM_OpenWithForeignPageAfterZeros(benchmark::State& state) {
  const std::string path = TrackThenZerosThenForeignPage(state.range(0));
  for (auto _ : state) {
    const uint32_t stream = audio::OpenDecodeStream(path.c_str());
    if (stream == 0) {
      state.SkipWithError(audio::LastError());
      break;
    }
    audio::FreeStream(stream);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenWithForeignPageAfterZeros)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_DecodeOneSecond(benchmark::State& state) {
  const uint32_t stream = audio::OpenDecodeStream(kTrack);
  const int64_t length = audio::StreamLengthSamples(stream);
  std::vector<float> second(44100);
  int64_t first = 0;
  for (auto _ : state) {
    if (first + 44100 > length) first = 0;  // a jump back: costs one seek
    audio::ReadDecodedSamples(stream, first, second.data(), 44100);
    benchmark::DoNotOptimize(second.data());
    first += 44100;
  }
  audio::FreeStream(stream);
}
BENCHMARK(BM_DecodeOneSecond)->Unit(benchmark::kMillisecond);

// The probe on a decode-only stream at a fixed position (its samples already decoded):
// the window, the FFT and the read of one bin.
void BM_SpectrumLevelDecodeOnly(benchmark::State& state) {
  const uint32_t stream = audio::OpenDecodeStream(kTrack);
  audio::SetStreamSeconds(stream, 30.0);
  for (auto _ : state) benchmark::DoNotOptimize(SpectrumLevel(stream, 3.0f, 0.225f));
  audio::FreeStream(stream);
}
BENCHMARK(BM_SpectrumLevelDecodeOnly)->Unit(benchmark::kMicrosecond);

// The probe as the show calls it: on the playing stream, position read from the device.
void BM_SpectrumLevelPlaying(benchmark::State& state) {
  if (!StartDummyOutput()) {
    state.SkipWithError(audio::LastError());
    return;
  }
  const uint32_t stream = audio::OpenStream(kTrack);
  audio::StartOutput();
  audio::PlayStream(stream);
  for (auto _ : state) benchmark::DoNotOptimize(SpectrumLevel(stream, 3.0f, 0.225f));
  audio::StopOutput();
  audio::FreeAudio();
}
BENCHMARK(BM_SpectrumLevelPlaying)->Unit(benchmark::kMicrosecond);

// The frame's music time: the position of the playing stream.
void BM_UpdateMusicSeconds(benchmark::State& state) {
  if (!StartDummyOutput()) {
    state.SkipWithError(audio::LastError());
    return;
  }
  const uint32_t stream = audio::OpenStream(kTrack);
  audio::StartOutput();
  audio::PlayStream(stream);
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::StreamPositionSeconds(stream));
  }
  audio::StopOutput();
  audio::FreeAudio();
}
BENCHMARK(BM_UpdateMusicSeconds)->Unit(benchmark::kMicrosecond);

// Processor time of playback (the decoder thread and SDL's audio thread; the program
// thread sleeps meanwhile) over four seconds, as a share of one core. The position
// reads of the frames are measured above, per call.
void BM_PlaybackCpuShare(benchmark::State& state) {
  if (!StartDummyOutput()) {
    state.SkipWithError(audio::LastError());
    return;
  }
  const uint32_t stream = audio::OpenStream(kTrack);
  audio::StartOutput();
  audio::PlayStream(stream);
  double share = 0.0;
  for (auto _ : state) {
    const double cpuBefore = bench::ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    share = (bench::ProcessCpuSeconds() - cpuBefore) / wall;
  }
  state.counters["cpu_percent"] = share * 100.0;
  audio::StopOutput();
  audio::FreeAudio();
}
BENCHMARK(BM_PlaybackCpuShare)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
