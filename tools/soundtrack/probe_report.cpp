// probe_report.cpp -- kv2005-probe-report: how the show's beat probe and levels come
// out on a music file, per scene, for balancing the soundtrack.
// Usage: kv2005-probe-report <music.ogg>
//
// Reads the file through the audio library's decode-only path and asks
// SpectrumLevel(stream, 3.0, 0.225) at every frame of a 60 fps show, as the cube scene
// does; prints per scene the frames on which it fires, the peak and the RMS level.
// In the cube scene it also counts the kicks (every beat at 140 BPM) that fired the
// probe at least once, and the frames that fired away from any kick.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"

namespace {

struct Scene {
  const char* name;
  double from, to;
};

// The show's scene changes (the intro's text gate included) by music time.
constexpr std::array kScenes{
    Scene{"intro", 0.0, 13.73},          Scene{"intro text", 13.73, 27.45},
    Scene{"cube lattice", 27.45, 41.16}, Scene{"pictures", 41.16, 58.59},
    Scene{"slideshow", 58.59, 123.45},   Scene{"tunnel", 123.45, 1e9},
};

constexpr double kFrame = 1.0 / 60.0;
constexpr double kBeat = 60.0 / 140.0;

double Decibels(double value) { return value > 0.0 ? 20.0 * std::log10(value) : -200.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <music.ogg>\n", argv[0]);
    return 2;
  }
  const uint32_t stream = audio::OpenDecodeStream(argv[1]);
  if (stream == 0) {
    std::fprintf(stderr, "kv2005-probe-report: cannot open %s: %s\n", argv[1], audio::LastError());
    return 1;
  }
  const double length = audio::StreamLengthSeconds(stream);
  const int rate = audio::StreamSampleRate(stream);
  std::vector<float> samples(static_cast<size_t>(audio::StreamLengthSamples(stream)));
  audio::ReadDecodedSamples(stream, 0, samples.data(), static_cast<int64_t>(samples.size()));
  std::printf("%s: %.2f s at %d Hz, decoded to mono as the show plays it\n\n", argv[1], length,
              rate);
  std::printf("%-13s %8s %8s %7s %9s %9s %10s\n", "scene", "from s", "to s", "frames", "fired",
              "peak dB", "RMS dB");

  float overallPeak = 0.0f;
  for (const Scene& scene : kScenes) {
    const double to = std::min(scene.to, length);
    int frames = 0, fired = 0;
    for (int64_t k = static_cast<int64_t>(std::ceil(scene.from / kFrame)); k * kFrame < to; ++k) {
      audio::SetStreamSeconds(stream, k * kFrame);
      ++frames;
      fired += SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f;
    }
    float peak = 0.0f;
    double energy = 0.0;
    const auto first = static_cast<size_t>(scene.from * rate);
    const auto last = std::min(samples.size(), static_cast<size_t>(to * rate));
    for (size_t i = first; i < last; ++i) {
      peak = std::max(peak, std::abs(samples[i]));
      energy += static_cast<double>(samples[i]) * samples[i];
    }
    overallPeak = std::max(overallPeak, peak);
    const double rms = last > first ? std::sqrt(energy / static_cast<double>(last - first)) : 0.0;
    std::printf("%-13s %8.2f %8.2f %7d %9d %9.2f %10.2f\n", scene.name, scene.from, to, frames,
                fired, Decibels(peak), Decibels(rms));
  }

  // The cube scene jolts on the probe: which kicks (every beat at 140 BPM whose hit
  // falls inside the scene) make it jolt, and does anything else?
  constexpr double kCubeFrom = 27.45, kCubeTo = 41.16;
  int kicks = 0, kicksFired = 0, strayFrames = 0;
  float strongest = 0.0f, strongestStray = 0.0f;
  for (int64_t beat = static_cast<int64_t>(std::ceil((kCubeFrom - 0.15) / kBeat));
       beat * kBeat + 0.05 < kCubeTo; ++beat) {
    const double kick = beat * kBeat;
    ++kicks;
    bool fired = false;
    for (int64_t k = static_cast<int64_t>(std::ceil(std::max(kick, kCubeFrom) / kFrame));
         k * kFrame < std::min(kick + kBeat, kCubeTo); ++k) {
      audio::SetStreamSeconds(stream, k * kFrame);
      const float level = SpectrumLevel(stream, 3.0f, 0.0f);
      const bool nearKick = k * kFrame - kick < 0.3;
      if (level > 0.225f) {
        fired = fired || nearKick;
        strayFrames += !nearKick;
      }
      float& strongestHere = nearKick ? strongest : strongestStray;
      strongestHere = std::max(strongestHere, level);
    }
    kicksFired += fired;
  }
  std::printf(
      "\ncube lattice: %d of %d kicks fire the probe; %d frames fire more than 0.3 s after a "
      "kick\n",
      kicksFired, kicks, strayFrames);
  std::printf("bin 1 level: up to %.3f on kicks, up to %.3f between them (threshold 0.225)\n",
              strongest, strongestStray);
  std::printf("peak of the mono decode: %.2f dBFS\n", Decibels(overallPeak));
  audio::FreeStream(stream);
  return 0;
}
