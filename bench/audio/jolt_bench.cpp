// jolt_bench.cpp -- how long after each kick of the cube scene the lattice jolts: from
// the kick's audible onset in the decoded music to the first frame on which the beat
// probe fires, as the cube scene asks it (SpectrumLevel(stream, 3.0, 0.225)).
//
// Onset: the first 1 ms frame within 30 ms of the scored kick whose energy rises 6 dB
// above the mean of the 50 ms before it, in the mono decode the show plays
// (soundtrack::EnergyOnset). In the drop the bed of bass, claps and hats sits only 7 to
// 11 dB under the kick's first milliseconds, so a 12 dB rise misses most kicks; nothing
// else starts in the 30 ms before a kick, so 6 dB finds the kick and not the bed. The
// onsets' distance from the kicks' scored samples is reported too.
// Lag: the music time of the first firing frame minus that onset, for the frames from
// 50 ms before the onset to 250 ms after it; a kick with no firing frame there is not
// jolted. Three ways of drawing frames:
//   - Capture: decode-only stream, frame n at n / 60 s, as kv2005-capture draws the show.
//   - Probe: the same at every millisecond, the probe's own delay without a frame grid.
//   - Live: a playing stream on SDL's dummy driver at real-time pace, a frame every
//     1/60 s read on the heard clock (about 42 s of real time). What the screen adds
//     after the frame is read (drawing and the buffer swap) is not counted.
// Counters: kicks (onsets of full kicks found), jolted, light_jolted (light kicks that
// jolted all the same), the lag's minimum, quartiles and maximum in
// ms, the kicks jolted later than 30 and 45 ms, the onsets' earliest and latest offset
// from the scored kicks in ms, the longest time between two frames in ms, the frames
// per kick on which the probe fires, and the kicks missed during a stall of the frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "bench/support/bench_support.h"
#include "tools/soundtrack/accents.h"
#include "tools/soundtrack/piece.h"

namespace {

const char* const kTrack = KV_SOUNDTRACK_FILE;
// A kick on every beat of the cube scene at 140 BPM: the full ones on beats 1 and 3 of
// each bar jolt the lattice, the light ones on 2 and 4 are meant not to.
constexpr int kKicks = 32;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kBefore = 0.050, kAfter = 0.250;
constexpr double kOnsetRiseDecibels = 6.0;

// A frame as the scene sees it: its music time and whether the probe fired.
struct Frame {
  double seconds;
  bool fired;
};

struct Kick {
  double scored, onset;  // seconds
  bool full;             // beats 1 and 3
};

// The audible onsets of the cube scene's kicks; empty when the track cannot be read.
std::vector<Kick> KickOnsets() {
  const uint32_t stream = audio::OpenDecodeStream(kTrack);
  if (stream == 0) return {};
  std::vector<float> mono(static_cast<size_t>(audio::StreamLengthSamples(stream)));
  audio::ReadDecodedSamples(stream, 0, mono.data(), static_cast<int64_t>(mono.size()));
  const int rate = audio::StreamSampleRate(stream);
  audio::FreeStream(stream);
  const soundtrack::Span cube = soundtrack::kCubeDrop;
  std::vector<Kick> kicks;
  for (int n = 0; n < kKicks; ++n) {
    const double kick = cube.from + n * (cube.to - cube.from) / kKicks;
    if (const std::optional<double> onset =
            soundtrack::EnergyOnset(mono, rate, kick, 0.030, kOnsetRiseDecibels)) {
      kicks.push_back({kick, *onset, n % 2 == 0});
    }
  }
  return kicks;
}

void Report(benchmark::State& state, const std::vector<Kick>& kicks,
            const std::vector<Frame>& frames) {
  std::vector<double> lags, offsets;
  double firing = 0.0, missedInStall = 0.0, fullKicks = 0.0, lightJolted = 0.0;
  for (const Kick& kick : kicks) {
    fullKicks += kick.full;
    const double onset = kick.onset;
    offsets.push_back(1000.0 * (kick.onset - kick.scored));
    std::optional<double> lag;
    double previous = -1.0, longestGap = 0.0;
    for (const Frame& frame : frames) {
      if (frame.seconds > onset + kAfter) break;
      if (frame.seconds >= onset - kBefore) {
        if (previous >= 0.0) longestGap = std::max(longestGap, frame.seconds - previous);
        firing += kick.full && frame.fired;
        if (frame.fired && !lag) lag = 1000.0 * (frame.seconds - onset);
      }
      previous = frame.seconds;
    }
    if (!kick.full) {
      lightJolted += lag.has_value();
      continue;
    }
    if (lag) lags.push_back(*lag);
    missedInStall += !lag && longestGap > 2.0 * kFrameSeconds;
  }
  state.counters["kicks"] = fullKicks;
  // A light kick that jolts the lattice all the same doubles its flashing.
  state.counters["light_jolted"] = lightJolted;
  // The longest wait between two frames: a stall of the program thread delays or
  // skips a jolt whatever the probe does.
  double gap = 0.0;
  for (size_t i = 1; i < frames.size(); ++i) {
    gap = std::max(gap, frames[i].seconds - frames[i - 1].seconds);
  }
  state.counters["frame_gap_max_ms"] = 1000.0 * gap;
  // How long the jolt lasts: the probe is asked afresh every frame, with no hold.
  state.counters["firing_frames_per_kick"] = fullKicks > 0.0 ? firing / fullKicks : 0.0;
  if (!offsets.empty()) {
    state.counters["onset_from_ms"] = bench::Percentile(offsets, 0.0);
    state.counters["onset_to_ms"] = bench::Percentile(offsets, 1.0);
  }
  state.counters["jolted"] = static_cast<double>(lags.size());
  // Kicks without a jolt while the frames around them came more than two frame
  // periods apart: missed by the program thread's stall, not by the probe.
  state.counters["missed_in_stall"] = missedInStall;
  if (lags.empty()) return;
  state.counters["lag_min_ms"] = bench::Percentile(lags, 0.0);
  state.counters["lag_q1_ms"] = bench::Percentile(lags, 0.25);
  state.counters["lag_median_ms"] = bench::Percentile(lags, 0.5);
  state.counters["lag_q3_ms"] = bench::Percentile(lags, 0.75);
  state.counters["lag_max_ms"] = bench::Percentile(lags, 1.0);
  for (const double limit : {30.0, 45.0}) {
    double later = 0.0;
    for (const double lag : lags) later += lag > limit;
    state.counters["over_" + std::to_string(static_cast<int>(limit)) + "ms"] = later;
  }
}

// Frames at a fixed step over the cube scene on a decode-only stream.
void DecodeOnlyLag(benchmark::State& state, double step) {
  const std::vector<Kick> kicks = KickOnsets();
  const uint32_t stream = audio::OpenDecodeStream(kTrack);
  if (kicks.empty() || stream == 0) {
    state.SkipWithError(audio::LastError());
    return;
  }
  std::vector<Frame> frames;
  for (auto _ : state) {
    frames.clear();
    const soundtrack::Span cube = soundtrack::kCubeDrop;
    for (auto n = static_cast<int64_t>(std::ceil(cube.from / step));
         static_cast<double>(n) * step < cube.to; ++n) {
      const double seconds = static_cast<double>(n) * step;
      audio::SetStreamSeconds(stream, seconds);
      frames.push_back({seconds, SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f});
    }
  }
  audio::FreeStream(stream);
  Report(state, kicks, frames);
}

void BM_JoltLagCapture(benchmark::State& state) { DecodeOnlyLag(state, kFrameSeconds); }
BENCHMARK(BM_JoltLagCapture)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JoltLagProbe(benchmark::State& state) { DecodeOnlyLag(state, 0.001); }
BENCHMARK(BM_JoltLagProbe)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JoltLagLive(benchmark::State& state) {
  const std::vector<Kick> kicks = KickOnsets();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (kicks.empty() || !audio::InitOutput(44100)) {
    state.SkipWithError(audio::LastError());
    return;
  }
  const uint32_t stream = audio::OpenStream(kTrack);
  if (stream == 0) {
    state.SkipWithError(audio::LastError());
    audio::FreeAudio();
    return;
  }
  std::vector<Frame> frames;
  frames.reserve(4000);
  for (auto _ : state) {
    audio::StartOutput();
    audio::PlayStream(stream);
    const soundtrack::Span cube = soundtrack::kCubeDrop;
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kFrameSeconds));
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      std::this_thread::sleep_until(next);
      next += period;
      const double seconds = audio::StreamPositionSeconds(stream);
      if (seconds >= cube.to) break;
      if (seconds < cube.from) continue;
      frames.push_back({seconds, SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f});
    }
    audio::StopOutput();
  }
  audio::FreeAudio();
  Report(state, kicks, frames);
}
BENCHMARK(BM_JoltLagLive)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
