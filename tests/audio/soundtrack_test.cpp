// soundtrack_test.cpp -- the generated soundtrack keeps the promises the show relies
// on: its length and rate, no clipping, sections that turn where the scenes turn, a
// kick that fires the cube scene's beat probe on its beats and never between them,
// and a clean ending.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "tools/soundtrack/dsp.h"
#include "tools/soundtrack/master_bus.h"

namespace {

constexpr double kBeat = 60.0 / 140.0;
constexpr double kBar = 4 * kBeat;
constexpr double kFrame = 1.0 / 60.0;

class Soundtrack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    stream = audio::OpenDecodeStream(KV_SOUNDTRACK_FILE);
    ASSERT_NE(stream, 0u) << KV_SOUNDTRACK_FILE << ": " << audio::LastError();
    mono.resize(static_cast<size_t>(audio::StreamLengthSamples(stream)));
    audio::ReadDecodedSamples(stream, 0, mono.data(), static_cast<int64_t>(mono.size()));
  }
  static void TearDownTestSuite() { audio::FreeStream(stream); }

  // RMS level in dBFS of the mono decode between two bars.
  static double BarsLevel(int firstBar, int endBar) {
    const auto first = static_cast<size_t>(firstBar * kBar * 44100);
    const auto end = std::min(mono.size(), static_cast<size_t>(endBar * kBar * 44100));
    double energy = 0.0;
    for (size_t i = first; i < end; ++i) energy += static_cast<double>(mono[i]) * mono[i];
    return 10.0 * std::log10(energy / static_cast<double>(end - first));
  }

  static bool ProbeFiresAt(double seconds) {
    audio::SetStreamSeconds(stream, seconds);
    return SpectrumLevel(stream, 3.0f, 0.225f) > 0.0f;
  }

  static inline uint32_t stream = 0;
  static inline std::vector<float> mono;
};

TEST_F(Soundtrack, LastsAboutTwoAndAHalfMinutesAt44100Hz) {
  EXPECT_EQ(audio::StreamSampleRate(stream), 44100);
  EXPECT_NEAR(audio::StreamLengthSeconds(stream), 150.0, 5.0);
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

// The beat drops where the invitation text starts rising (bar 8), breaks down for the
// pictures (bar 24), returns for the slideshow (bar 34) and holds through the tunnel
// (bar 72), which a quieter stretch announces.
TEST_F(Soundtrack, SectionsTurnWhereTheScenesTurn) {
  struct Turn {
    int bar;
    double change;  // dB from the two bars before to the two bars after, at least
  };
  const Turn turns[] = {{8, 6.0}, {24, -6.0}, {34, 6.0}, {72, 6.0}};
  for (const Turn& turn : turns) {
    const double step = BarsLevel(turn.bar, turn.bar + 2) - BarsLevel(turn.bar - 2, turn.bar);
    if (turn.change > 0) {
      EXPECT_GT(step, turn.change) << "bar " << turn.bar;
    } else {
      EXPECT_LT(step, turn.change) << "bar " << turn.bar;
    }
  }
}

TEST_F(Soundtrack, KickFiresTheProbeInTheCubeSceneAndNothingElseDoes) {
  constexpr double kFrom = 27.45, kTo = 41.16;
  int kicks = 0, kicksFired = 0, strayFrames = 0;
  for (int64_t beat = static_cast<int64_t>(std::ceil((kFrom - 0.15) / kBeat));
       beat * kBeat + 0.05 < kTo; ++beat) {
    const double kick = beat * kBeat;
    ++kicks;
    bool fired = false;
    for (int64_t k = static_cast<int64_t>(std::ceil(std::max(kick, kFrom) / kFrame));
         k * kFrame < std::min(kick + kBeat, kTo); ++k) {
      if (!ProbeFiresAt(k * kFrame)) continue;
      if (k * kFrame - kick < 0.3) {
        fired = true;
      } else {
        ++strayFrames;
      }
    }
    kicksFired += fired;
  }
  EXPECT_EQ(kicks, 32);
  EXPECT_GE(kicksFired, 29) << "of " << kicks << " kicks";
  EXPECT_EQ(strayFrames, 0);
}

TEST_F(Soundtrack, ProbeStaysQuietWithoutTheBeat) {
  // The title's opening bars and the pictures' breakdown have no kick.
  for (double t = 0.0; t < 8 * kBar; t += kFrame) ASSERT_FALSE(ProbeFiresAt(t)) << t << " s";
  for (double t = 24 * kBar + 0.3; t < 32 * kBar; t += kFrame) {
    ASSERT_FALSE(ProbeFiresAt(t)) << t << " s";
  }
}

TEST_F(Soundtrack, EndsInSilence) {
  const size_t tail = 441;  // the last 10 ms
  ASSERT_GT(mono.size(), tail);
  const float peak = *std::max_element(mono.end() - tail, mono.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(std::abs(peak), 0.001f);
}

// Material far hotter than any mix: a square wave at +12 dB, single-sample spikes at
// +24 dB out of silence (nothing to look ahead at but 2 ms), loud noise that differs
// between the channels, and a sudden wall of sound. Every sample of both channels
// must come out at or under the ceiling, and the quiet passage after it untouched.
TEST(MasterLimiter, NeverExceedsItsCeilingOnHotMaterial) {
  constexpr int kRate = soundtrack::kRate;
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
    const float tone = 0.5f * std::sin(soundtrack::kTwoPi * 440.0f * i / kRate);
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
