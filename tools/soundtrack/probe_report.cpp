// probe_report.cpp -- kv2005-probe-report: how the show's beat probe, the levels and the
// accents come out on a music file, per scene and per change of the show, for
// balancing the soundtrack.
// Usage: kv2005-probe-report <music.ogg>
//
// Reads the file through the audio library's decode-only path and asks
// SpectrumLevel(stream, 3.0, 0.225) at every frame of a 60 fps show, as the cube scene
// does; prints per scene the frames on which it fires, the peak, the RMS level and the
// energy share above 150 Hz. In the cube scene it also counts the kicks (every beat of
// the score's 140 BPM grid there) that fired the probe at least once, the full ones on
// beats 1 and 3 apart from the light ones on 2 and 4, with their levels, and the frames
// that fired away from any kick; in the quiet passages, the frames that fired at all.
// Per change of the show: the strongest onset (broadband spectral flux) within 30 ms,
// its offset, strength and rank among the onsets within 2 s either side, and the
// energy share above 150 Hz of the four seconds after it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "tools/soundtrack/accents.h"
#include "tools/soundtrack/piece.h"

namespace {

struct Scene {
  const char* name;
  double from, to;
};

// The show's scene changes (the intro's text gate included) by music time.
constexpr std::array kScenes{
    Scene{"intro", 0.0, 13.73},
    Scene{"intro text", 13.73, sceneChanges.cubeLattice},
    Scene{"cube lattice", sceneChanges.cubeLattice, sceneChanges.pictures},
    Scene{"pictures", sceneChanges.pictures, sceneChanges.slideshow},
    Scene{"slideshow", sceneChanges.slideshow, sceneChanges.tunnel},
    Scene{"tunnel", sceneChanges.tunnel, 1e9},
};

constexpr double kFrame = 1.0 / 60.0;
constexpr double kHighBand = 150.0;

double Decibels(double value) { return value > 0.0 ? 20.0 * std::log10(value) : -200.0; }

int FiringFrames(uint32_t stream, double from, double to, int* frames) {
  int fired = 0;
  *frames = 0;
  for (int64_t k = static_cast<int64_t>(std::ceil(from / kFrame));
       static_cast<double>(k) * kFrame < to; ++k) {
    audio::SetStreamSeconds(stream, static_cast<double>(k) * kFrame);
    ++*frames;
    fired += SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f;
  }
  return fired;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "Usage: kv2005-probe-report MUSIC.ogg\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s\n%s", kUsage,
                "Prints how the show's beat probe, the levels and the accents come out on the\n"
                "music file, per scene and per change of the show.\n\n"
                "  --help     this text\n"
                "  --version  the program's version\n");
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("kv2005-probe-report " KV2005_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "kv2005-probe-report: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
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
  std::printf("%-13s %8s %8s %7s %7s %9s %8s %9s\n", "scene", "from s", "to s", "frames", "fired",
              "peak dB", "RMS dB", ">150 Hz");

  float overallPeak = 0.0f;
  for (const Scene& scene : kScenes) {
    const double to = std::min(scene.to, length);
    int frames = 0;
    const int fired = FiringFrames(stream, scene.from, to, &frames);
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
    std::printf("%-13s %8.2f %8.2f %7d %7d %9.2f %8.2f %8.0f%%\n", scene.name, scene.from, to,
                frames, fired, Decibels(peak), Decibels(rms),
                100.0 * soundtrack::EnergyShareAbove(samples, rate, scene.from, to, kHighBand));
  }

  std::printf("\nfull sections, energy share above %.0f Hz (at least 33%% wanted):\n", kHighBand);
  for (const soundtrack::Span& span : soundtrack::kFullSections) {
    std::printf("  %7.2f - %7.2f s  %3.0f%%\n", span.from, span.to,
                100.0 * soundtrack::EnergyShareAbove(samples, rate, span.from, span.to, kHighBand));
  }

  std::printf("\nquiet passages, frames that fire the probe (none wanted):\n");
  for (const soundtrack::Span& span : soundtrack::kQuietPassages) {
    int frames = 0;
    const int fired = FiringFrames(stream, span.from, std::min(span.to, length), &frames);
    std::printf("  %7.2f - %7.2f s  %4d of %4d  (%.1f%%)\n", span.from, span.to, fired, frames,
                frames > 0 ? 100.0 * fired / frames : 0.0);
  }

  // The cube scene jolts on the probe: which kicks make it jolt, and does anything else?
  const soundtrack::Span cube = soundtrack::kCubeDrop;
  const double beat = (cube.to - cube.from) / 32.0;
  int kicks = 0, kicksFired = 0, backbeatsFired = 0, strayFrames = 0, kicksShaking = 0;
  float strongest = 0.0f, strongestStray = 0.0f, strongestBackbeat = 0.0f, weakestStrong = 1e9f;
  std::string shaking;
  for (int n = 0; n < 32; ++n) {
    const double kick = cube.from + n * beat;
    ++kicks;
    bool fired = false;
    float strongestHere = 0.0f;
    // A kick should throw the lattice once: one run of firing frames, not a shake.
    int runs = 0;
    bool firedBefore = false;
    std::string pattern;
    for (int64_t k = static_cast<int64_t>(std::ceil(kick / kFrame));
         static_cast<double>(k) * kFrame < kick + beat; ++k) {
      audio::SetStreamSeconds(stream, static_cast<double>(k) * kFrame);
      const float level = SpectrumLevel(stream, 3.0f, 0.0f);
      const bool nearKick = static_cast<double>(k) * kFrame - kick < 0.3;
      if (level > 0.225f) {
        fired = fired || nearKick;
        strayFrames += !nearKick;
      }
      if (nearKick) {
        runs += level > 0.225f && !firedBefore;
        firedBefore = level > 0.225f;
        pattern += level > 0.225f ? '#' : '.';
      }
      if (nearKick) {
        strongestHere = std::max(strongestHere, level);
      } else {
        strongestStray = std::max(strongestStray, level);
      }
    }
    // Beats 1 and 3 of each bar carry the full kick, 2 and 4 the light one.
    if (n % 2 == 0) {
      kicksFired += fired;
      strongest = std::max(strongest, strongestHere);
      weakestStrong = std::min(weakestStrong, strongestHere);
    } else {
      backbeatsFired += fired;
      strongestBackbeat = std::max(strongestBackbeat, strongestHere);
    }
    if (runs > 1) {
      ++kicksShaking;
      char line[96];
      std::snprintf(line, sizeof line, "  kick at %7.3f s: %s\n", kick, pattern.c_str());
      shaking += line;
    }
  }
  std::printf(
      "\ncube lattice (%.2f BPM): %d of %d kicks on beats 1 and 3 fire the probe, %d of %d on "
      "beats 2 and 4; %d frames fire more than 0.3 s after a kick\n",
      60.0 / beat, kicksFired, kicks / 2, backbeatsFired, kicks / 2, strayFrames);
  std::printf(
      "bin 1 level: %.3f to %.3f on beats 1 and 3, up to %.3f on beats 2 and 4, up to %.3f "
      "between kicks (threshold 0.225)\n",
      weakestStrong, strongest, strongestBackbeat, strongestStray);
  std::printf("%d kicks fire the probe in more than one run of frames (the lattice shakes):\n%s",
              kicksShaking, shaking.c_str());

  const std::vector<soundtrack::Onset> onsets =
      soundtrack::FindOnsets(soundtrack::SpectralFlux(samples, rate));
  std::printf(
      "\nchanges of the show: the strongest onset within 30 ms, ranked among the onsets within "
      "2 s\n%9s %10s %12s %10s %7s %13s\n",
      "change s", "offset ms", "flux dB/bin", "rank", "strong", ">150 Hz next");
  int strong = 0;
  for (const double change : soundtrack::kShowChanges) {
    const soundtrack::Accent accent = soundtrack::AccentAt(onsets, change);
    const double share =
        soundtrack::EnergyShareAbove(samples, rate, change, change + 4.0, kHighBand);
    strong += accent.Strong();
    if (!accent.found) {
      std::printf("%9.2f %10s %12s %10s %7s %12.0f%%\n", change, "-", "-", "-", "no",
                  100.0 * share);
      continue;
    }
    std::printf("%9.2f %+10.1f %12.2f %5d/%-4d %7s %12.0f%%\n", change, 1000.0 * accent.offset,
                accent.strength, accent.rank, accent.neighbours, accent.Strong() ? "yes" : "no",
                100.0 * share);
  }
  std::printf("%d of %zu changes land on a strong accent\n", strong,
              soundtrack::kShowChanges.size());
  std::printf("\npeak of the mono decode: %.2f dBFS\n", Decibels(overallPeak));
  audio::FreeStream(stream);
  return 0;
}
