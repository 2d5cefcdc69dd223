// soundtrack_test.cpp -- the generated soundtrack keeps the promises the show relies
// on: its length and rate, no clipping, an accent on every change of the show, sections
// that turn where the scenes turn, a kick that fires the cube scene's beat probe on its
// beats and never between them while the quiet passages leave it alone, a top end that
// carries the full sections, and an ending on a cadence that rings out into silence.
// The kick, the master limiter and the onset measure are checked on their own.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "tools/soundtrack/accents.h"
#include "tools/soundtrack/dsp.h"
#include "tools/soundtrack/instruments.h"
#include "tools/soundtrack/master_bus.h"
#include "tools/soundtrack/piece.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFrame = 1.0 / 60.0;
constexpr double kBar = 4 * 60.0 / 140.0;

class Soundtrack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    stream = audio::OpenDecodeStream(KV_SOUNDTRACK_FILE);
    ASSERT_NE(stream, 0u) << KV_SOUNDTRACK_FILE << ": " << audio::LastError();
    mono.resize(static_cast<size_t>(audio::StreamLengthSamples(stream)));
    audio::ReadDecodedSamples(stream, 0, mono.data(), static_cast<int64_t>(mono.size()));
  }
  static void TearDownTestSuite() { audio::FreeStream(stream); }

  // RMS level in dBFS of the mono decode over [from, to) s.
  static double Level(double from, double to) {
    const auto first = static_cast<size_t>(from * kRate);
    const auto end = std::min(mono.size(), static_cast<size_t>(to * kRate));
    double energy = 0.0;
    for (size_t i = first; i < end; ++i) energy += static_cast<double>(mono[i]) * mono[i];
    return 10.0 * std::log10(energy / static_cast<double>(end - first) + 1e-20);
  }

  // Energy of one pitch class (0 = C) over [from, to) s: Goertzel power at the note in
  // the five octaves from C2 up, Hann-windowed.
  static double PitchClassEnergy(int pitchClass, double from, double to) {
    const auto first = static_cast<size_t>(from * kRate);
    const auto count = static_cast<size_t>((to - from) * kRate);
    double total = 0.0;
    for (int octave = 0; octave < 5; ++octave) {
      const double hertz = 440.0 * std::exp2((36 + 12 * octave + pitchClass - 69) / 12.0);
      const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hertz / kRate);
      double s1 = 0.0, s2 = 0.0;
      for (size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                   static_cast<double>(count));
        const double s0 = mono[first + i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return total;
  }

  static bool ProbeFiresAt(double seconds) {
    audio::SetStreamSeconds(stream, seconds);
    return SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f;
  }

  static inline uint32_t stream = 0;
  static inline std::vector<float> mono;
};

// The tunnel's drop (16 bars) and an outro of at least 8 bars follow the last change,
// and the whole track stays under 3 minutes 10 seconds.
TEST_F(Soundtrack, HoldsTheTunnelWithAnOutroAndStaysUnderThreeMinutesTen) {
  EXPECT_EQ(audio::StreamSampleRate(stream), kRate);
  EXPECT_GT(audio::StreamLengthSeconds(stream), 123.45 + 24 * kBar);
  EXPECT_LT(audio::StreamLengthSeconds(stream), 190.0);
}

TEST_F(Soundtrack, PeaksStayBelowMinusOneDecibelInBothChannels) {
  OggVorbis_File file;
  ASSERT_EQ(ov_fopen(KV_SOUNDTRACK_FILE, &file), 0);
  ASSERT_EQ(ov_info(&file, -1)->channels, 2);
  float peak = 0.0f;
  for (;;) {
    float** pcm = nullptr;
    int link = 0;
    const long count = ov_read_float(&file, &pcm, 4096, &link);
    if (count <= 0) break;
    for (long i = 0; i < count; ++i) {
      peak = std::max({peak, std::abs(pcm[0][i]), std::abs(pcm[1][i])});
    }
  }
  ov_clear(&file);
  EXPECT_LT(20.0 * std::log10(peak), -1.0);
  EXPECT_GT(20.0 * std::log10(peak), -6.0);  // and it is not needlessly quiet
}

// Broadband spectral flux (log magnitude, 5 ms hop): the strongest onset within 30 ms of
// each change is among the strongest tenth of the onsets within 2 s either side.
TEST_F(Soundtrack, EveryChangeOfTheShowLandsOnAStrongAccent) {
  const std::vector<soundtrack::Onset> onsets =
      soundtrack::FindOnsets(soundtrack::SpectralFlux(mono, kRate));
  for (const double change : soundtrack::kShowChanges) {
    const soundtrack::Accent accent = soundtrack::AccentAt(onsets, change);
    ASSERT_TRUE(accent.found) << change << " s";
    EXPECT_LE(std::abs(accent.offset), 0.030) << change << " s";
    EXPECT_GE(accent.neighbours, 20) << change << " s";
    EXPECT_TRUE(accent.Strong()) << change << " s: rank " << accent.rank << " of "
                                 << accent.neighbours;
  }
}

// The beat drops where the invitation text starts rising, breaks down for the pictures,
// returns for the slideshow, breaks down for its ninth picture and comes back, fullest,
// for the tunnel.
TEST_F(Soundtrack, SectionsTurnWhereTheScenesTurn) {
  struct Turn {
    double seconds;
    double change;  // dB from the two bars before to the two bars after, at least
  };
  const Turn turns[] = {{13.73, 6.0}, {41.16, -6.0}, {58.59, 6.0}, {100.02, -6.0}, {123.45, 3.0}};
  for (const Turn& turn : turns) {
    const double step =
        Level(turn.seconds, turn.seconds + 2 * kBar) - Level(turn.seconds - 2 * kBar, turn.seconds);
    if (turn.change > 0) {
      EXPECT_GT(step, turn.change) << turn.seconds << " s";
    } else {
      EXPECT_LT(step, turn.change) << turn.seconds << " s";
    }
  }
}

// The cube scene runs at 140 BPM: 32 beats from its first frame to its last.
TEST_F(Soundtrack, KeepsOneHundredFortyBeatsPerMinuteThroughTheCubeScene) {
  const std::vector<int64_t> bars = soundtrack::BarStarts();
  const auto first = std::find(bars.begin(), bars.end(), std::llround(27.45 * kRate));
  ASSERT_NE(first, bars.end());
  ASSERT_GT(bars.end() - first, 8);
  for (auto bar = first; bar != first + 8; ++bar) {
    EXPECT_NEAR(static_cast<double>(bar[1] - bar[0]) / kRate, kBar, 0.001);
  }
  EXPECT_EQ(first[8], std::llround(41.16 * kRate));
}

// The kicks on beats 1 and 3 of each bar fire the probe, every one of them, and those on
// beats 2 and 4 never do, nor does anything between the beats: the lattice jolts 1.17
// times a second, not 2.33, which would be sustained flashing. The passages without a
// beat never fire it. Each kick fires it in one run of frames: the lattice jolts once, it
// does not shake (fire, rest, fire again is two flashes within four frames).
TEST_F(Soundtrack, StrongBeatsFireTheProbeInTheCubeSceneAndNothingElseDoes) {
  const soundtrack::Span cube = soundtrack::kCubeDrop;
  const double beat = (cube.to - cube.from) / 32;
  int strongFired = 0, backbeatsFired = 0, strayFrames = 0;
  for (int n = 0; n < 32; ++n) {
    const double kick = cube.from + n * beat;
    const bool strong = n % 2 == 0;
    bool fired = false;
    int runs = 0;
    bool firedBefore = false;
    for (int64_t k = static_cast<int64_t>(std::ceil(kick / kFrame));
         static_cast<double>(k) * kFrame < kick + beat; ++k) {
      const bool fires = ProbeFiresAt(static_cast<double>(k) * kFrame);
      runs += fires && !firedBefore;
      firedBefore = fires;
      if (!fires) continue;
      if (static_cast<double>(k) * kFrame - kick < 0.3) {
        fired = true;
      } else {
        ++strayFrames;
      }
    }
    (strong ? strongFired : backbeatsFired) += fired;
    EXPECT_LE(runs, 1) << "kick at " << kick << " s";
  }
  EXPECT_EQ(strongFired, 16) << "of the 16 kicks on beats 1 and 3";
  EXPECT_EQ(backbeatsFired, 0) << "of the 16 kicks on beats 2 and 4";
  EXPECT_EQ(strayFrames, 0);
}

// The light kicks on beats 2 and 4 stay well under the probe's threshold (0.225), the
// full ones over it at their loudest moment, so that neither a decoder's rounding nor a
// frame landing at another moment of the kick turns one into the other. (The full kick's
// level is the mix's reference, set by the master bus's normalisation.)
TEST_F(Soundtrack, ProbeLevelsOfTheFullAndTheLightKicksStayApart) {
  const soundtrack::Span cube = soundtrack::kCubeDrop;
  const double beat = (cube.to - cube.from) / 32;
  float fullWeakest = 1e9f, lightStrongest = 0.0f;
  for (int n = 0; n < 32; ++n) {
    const double kick = cube.from + n * beat;
    float strongest = 0.0f;
    for (double t = kick; t < kick + 0.3; t += 0.001) {
      audio::SetStreamSeconds(stream, t);
      strongest = std::max(strongest, SpectrumLevel(stream, 3.0f, 0.0f));
    }
    if (n % 2 == 0) {
      fullWeakest = std::min(fullWeakest, strongest);
    } else {
      lightStrongest = std::max(lightStrongest, strongest);
    }
  }
  EXPECT_GT(fullWeakest, 1.1f * 0.225f);
  EXPECT_LT(lightStrongest, 0.6f * 0.225f);
}

TEST_F(Soundtrack, ProbeStaysQuietWithoutTheBeat) {
  for (const soundtrack::Span& span : soundtrack::kQuietPassages) {
    int frames = 0, fired = 0;
    for (int64_t k = static_cast<int64_t>(std::ceil(span.from / kFrame));
         static_cast<double>(k) * kFrame < span.to; ++k) {
      ++frames;
      fired += ProbeFiresAt(static_cast<double>(k) * kFrame);
    }
    EXPECT_GT(frames, 600) << span.from << " s";
    EXPECT_EQ(fired, 0) << span.from << " s: " << fired << " of " << frames;
  }
}

// On laptop speakers the drops must not sound weaker than the breakdowns.
TEST_F(Soundtrack, FullSectionsCarryAThirdOfTheirEnergyAbove150Hz) {
  for (const soundtrack::Span& span : soundtrack::kFullSections) {
    EXPECT_GE(soundtrack::EnergyShareAbove(mono, kRate, span.from, span.to, 150.0), 1.0 / 3.0)
        << span.from << " s";
  }
}

// The outro turns home: E major (G sharp) before the last chord, A minor (A, C, E)
// held in the last chord, which rings on for seconds before the silence.
TEST_F(Soundtrack, EndsOnACadenceWithALongTail) {
  constexpr int kC = 0, kE = 4, kG = 7, kGSharp = 8, kA = 9;
  const std::vector<int64_t> bars = soundtrack::BarStarts();
  ASSERT_GE(bars.size(), 4u);
  const double finalChord = static_cast<double>(bars[bars.size() - 3]) / kRate;
  const double dominant = static_cast<double>(bars[bars.size() - 4]) / kRate;
  EXPECT_GT(PitchClassEnergy(kGSharp, dominant + 0.3, finalChord),
            4.0 * PitchClassEnergy(kG, dominant + 0.3, finalChord));
  for (const int tone : {kA, kC, kE}) {
    EXPECT_GT(PitchClassEnergy(tone, finalChord + 0.3, finalChord + 3.0),
              4.0 * PitchClassEnergy(kGSharp, finalChord + 0.3, finalChord + 3.0))
        << "pitch class " << tone;
  }
  // The tail fades without a cliff: second by second, never more than 12 dB at once,
  // and still audible four seconds after the chord's last bar.
  const double lastBarEnd = static_cast<double>(bars.back()) / kRate;
  const double end = static_cast<double>(mono.size()) / kRate;
  EXPECT_GT(end - lastBarEnd, 4.0);
  EXPECT_GT(Level(lastBarEnd + 3.0, lastBarEnd + 4.0), -60.0);
  for (double t = finalChord; t + 2.0 < end - 1.5; t += 1.0) {  // up to the final fade
    EXPECT_GT(Level(t + 1.0, t + 2.0), Level(t, t + 1.0) - 12.0) << t << " s";
  }
}

TEST_F(Soundtrack, EndsInSilence) {
  const size_t tail = 441;  // the last 10 ms
  ASSERT_GT(mono.size(), tail);
  const float peak = *std::max_element(mono.end() - tail, mono.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(peak), 0.001f);
}

// The cube jolts on the kick only if the kick's body is in the probe's band (bin 1,
// around 43 Hz) from its attack on: a window centred 12 ms into a kick reads at least
// three quarters of the kick's strongest level there, and 150 ms in, well before the
// next beat, under a tenth of it. Levels are relative: the mix sets the kick's level.
TEST(Kick, SoundsInTheProbesBandFromItsAttack) {
  soundtrack::Buses buses(kRate);
  const int64_t start = kRate / 4;
  soundtrack::RenderKick(buses, start, 0.95f, 1);
  const std::vector<float>& kick = buses.kick.samples;
  // Bin 1 of the Hann-windowed 1024-point spectrum centred this many seconds in.
  const auto band = [&](double seconds) {
    const int64_t first = start + std::llround(seconds * kRate) - 512;
    double re = 0.0, im = 0.0;
    for (int n = 0; n < 1024; ++n) {
      const double angle = 2.0 * std::numbers::pi * n / 1024.0;
      const double value = kick[static_cast<size_t>(first + n)] * (0.5 - 0.5 * std::cos(angle));
      re += value * std::cos(angle);
      im -= value * std::sin(angle);
    }
    return std::hypot(re, im) * 2.0 / 1024.0;
  };
  double strongest = 0.0;
  for (double t = 0.0; t < 0.15; t += 0.001) strongest = std::max(strongest, band(t));
  EXPECT_GT(band(0.012), 0.75 * strongest);
  EXPECT_LT(band(0.150), 0.1 * strongest);
}

// The onset the jolt's lag is measured from: a burst out of silence or out of a bed
// 20 dB under it starts where it starts; a burst that rises less than asked above the
// bed, or that was already sounding before the reach, is no onset.
TEST(EnergyOnset, FindsWhereASoundRisesAboveWhatCameBefore) {
  struct Case {
    const char* name;
    float bed, burst;  // amplitudes of the noise before 0.5 s and from 0.5 s on
    double burstFrom;  // seconds
    double riseDecibels;
    double expected;  // seconds, or -1 for none
  };
  const Case cases[] = {
      {"out of silence", 0.0f, 0.5f, 0.5, 12.0, 0.5},
      {"out of a bed 20 dB under it", 0.05f, 0.5f, 0.5, 12.0, 0.5},
      {"8 dB over the bed, 12 asked", 0.2f, 0.5f, 0.5, 12.0, -1.0},
      {"8 dB over the bed, 6 asked", 0.2f, 0.5f, 0.5, 6.0, 0.5},
      {"already sounding 40 ms before", 0.0f, 0.5f, 0.46, 12.0, -1.0},
  };
  for (const Case& c : cases) {
    std::vector<float> mono(kRate);
    soundtrack::Noise noise(5);
    for (size_t i = 0; i < mono.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      mono[i] = noise.Next() * (t >= c.burstFrom ? c.burst : c.bed);
    }
    const std::optional<double> onset =
        soundtrack::EnergyOnset(mono, kRate, 0.5, 0.030, c.riseDecibels);
    if (c.expected < 0.0) {
      EXPECT_FALSE(onset.has_value()) << c.name << ": " << onset.value_or(0.0);
    } else {
      ASSERT_TRUE(onset.has_value()) << c.name;
      EXPECT_NEAR(*onset, c.expected, 0.001) << c.name;
    }
  }
}

// Material far hotter than any mix: a square wave at +12 dB, single-sample spikes at
// +24 dB out of silence (nothing to look ahead at but 2 ms), loud noise that differs
// between the channels, and a sudden wall of sound. Every sample of both channels
// must come out at or under the ceiling, and the quiet passage after it untouched.
TEST(MasterLimiter, NeverExceedsItsCeilingOnHotMaterial) {
  soundtrack::StereoMix mix;
  const auto append = [&](float left, float right) {
    mix.left.push_back(left);
    mix.right.push_back(right);
  };
  for (int i = 0; i < kRate / 2; ++i) {
    const float square = (i / 50) % 2 == 0 ? 4.0f : -4.0f;
    append(square, -0.5f * square);
  }
  for (int i = 0; i < kRate / 2; ++i) {
    const float spike = i % 997 == 0 ? 16.0f : (i % 997 == 1 ? -12.0f : 0.0f);
    append(spike, i % 1499 == 0 ? -16.0f : 0.0f);
  }
  soundtrack::Noise left(7), right(11);
  for (int i = 0; i < kRate / 2; ++i) {
    const float swell = 1.0f + 9.0f * static_cast<float>(i) / (kRate / 2);
    append(left.Next() * swell, right.Next() * swell * 0.3f);
  }
  for (int i = 0; i < kRate / 4; ++i) append(i < 3 ? 0.0f : 20.0f, -20.0f);
  const size_t quietFrom = mix.left.size();
  for (int i = 0; i < kRate; ++i) {
    const float tone = 0.5f * std::sin(soundtrack::kTwoPi * 440.0f * static_cast<float>(i) / kRate);
    append(tone, tone);
  }
  const std::vector<float> quiet(mix.left.begin() + static_cast<std::ptrdiff_t>(quietFrom),
                                 mix.left.end());

  for (const float ceilingDecibels : {-2.5f, -1.0f, 0.0f}) {
    soundtrack::StereoMix limited = mix;
    const float ceiling = std::pow(10.0f, ceilingDecibels / 20.0f);
    soundtrack::Limit(limited, ceiling);
    for (size_t i = 0; i < limited.left.size(); ++i) {
      ASSERT_LE(std::abs(limited.left[i]), ceiling) << "left, sample " << i;
      ASSERT_LE(std::abs(limited.right[i]), ceiling) << "right, sample " << i;
    }
    EXPECT_LT(limited.deepestReduction, 0.06f);  // the +24 dB spikes came down by 24 dB
    EXPECT_GT(limited.limitedShare, 0.2f);
    // Half a second after the wall the gain is back within 0.01 dB of unity.
    for (size_t i = kRate / 2; i < quiet.size(); ++i) {
      ASSERT_NEAR(limited.left[quietFrom + i], quiet[i], 6e-4f) << "sample " << i;
    }
  }
}

}  // namespace
