// probe_test.cpp -- the beat probe: which bin a frequency reads, the strict threshold,
// and the spectrum's scale on a known signal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/audio_library.h"
#include "audio/music.h"
#include "tests/support/ogg_fixture.h"

namespace {

constexpr int kRate = 44100;
constexpr double kBinWidth = 44100.0 / 1024.0;

TEST(SpectrumBin, MapsFrequenciesOntoBinsOneTo511) {
  struct Case {
    float frequency;
    int bin;
  };
  const Case cases[] = {
      {0.0f, 1},
      {3.0f, 1},  // the show's probe: the band around 43 Hz
      {43.0f, 1},
      {43.2f, 2},
      {1000.0f, 24},
      {22006.0f, 511},  // just below 511 x 44100 / 1024 = 22 007.8 Hz
      {22008.0f, -1},   // outside the spectrum
      {-20.0f, 0},      // truncated toward zero, as the probe always did
      {-100.0f, -1},
      {std::numeric_limits<float>::quiet_NaN(), -1},
      {std::numeric_limits<float>::infinity(), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpectrumBin(c.frequency), c.bin) << c.frequency << " Hz";
  }
}

TEST(SpectrumBin, NeverReadsBinZeroForNonNegativeFrequencies) {
  for (float f = 0.0f; f < 22007.0f; f += 0.37f) {
    const int bin = SpectrumBin(f);
    ASSERT_GE(bin, 1) << f;
    ASSERT_LE(bin, 511) << f;
  }
}

// One second of a full-scale tone centred on bin 1, one second of silence, one second
// of a half-scale tone centred on bin 16.
class ProbeOnTrack : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    path = fixture::TempDir() + "/probe.ogg";
    const auto track =
        fixture::Join({fixture::Cosine(kBinWidth, 1.0, 1.0, kRate), fixture::Silence(1.0, kRate),
                       fixture::Cosine(16 * kBinWidth, 0.5, 1.0, kRate)});
    ASSERT_TRUE(fixture::WriteOggVorbis(path, {track}, kRate, 0.6f));
  }
  void SetUp() override {
    stream = audio::OpenDecodeStream(path.c_str());
    ASSERT_NE(stream, 0u) << audio::LastError();
  }
  void TearDown() override { audio::FreeStream(stream); }

  audio::Spectrum At(double seconds) {
    audio::Spectrum magnitudes{};
    EXPECT_TRUE(audio::SetStreamSeconds(stream, seconds));
    EXPECT_TRUE(audio::GetSpectrum(stream, magnitudes));
    return magnitudes;
  }

  static inline std::string path;
  uint32_t stream = 0;
};

TEST_F(ProbeOnTrack, FullScaleToneOnBinOneReadsAboutHalf) {
  const audio::Spectrum tone = At(0.5);
  EXPECT_NEAR(tone[1], 0.5f, 0.02f);
  // The Hann window spreads a bin-centred tone over its two neighbours only.
  EXPECT_NEAR(tone[2], 0.25f, 0.02f);
  EXPECT_LT(tone[4], 0.01f);
  EXPECT_NEAR(SpectrumLevel(stream, 3.0f, 0.225f), tone[1], 1e-6f);
}

TEST_F(ProbeOnTrack, LevelScalesWithAmplitudeAndBinWithFrequency) {
  const audio::Spectrum tone = At(2.5);
  EXPECT_NEAR(tone[16], 0.25f, 0.015f);
  EXPECT_LT(tone[1], 0.01f);
  EXPECT_EQ(SpectrumLevel(stream, 3.0f, 0.225f), 0.0f);
  EXPECT_NEAR(SpectrumLevel(stream, 16 * kBinWidth - 1.0f, 0.2f), tone[16], 1e-6f);
}

// The window is centred on the position: 512 samples of what was heard and 512 of what
// is heard from the position on.
TEST_F(ProbeOnTrack, WindowIsCentredOnThePosition) {
  constexpr double kHalfWindow = 512.0 / kRate;
  // Wholly in the tone until the window's end reaches the silence at 1.0 s, wholly in
  // the silence once its start does.
  EXPECT_NEAR(At(1.0 - kHalfWindow)[1], 0.5f, 0.03f);
  EXPECT_LT(At(1.0 + kHalfWindow)[1], 0.01f);
  EXPECT_EQ(SpectrumLevel(stream, 3.0f, 0.225f), 0.0f);
  // Half tone, half silence: the tone's bin reads clearly, but well below the tone's
  // whole-window level.
  const float straddling = At(1.0)[1];
  EXPECT_GT(straddling, 0.1f);
  EXPECT_LT(straddling, 0.4f);
  // At the track's start the window holds the first half window of the tone and, before
  // it, silence.
  const float start = At(0.0)[1];
  EXPECT_GT(start, 0.1f);
  EXPECT_LT(start, 0.4f);
}

TEST_F(ProbeOnTrack, SilenceReadsZero) {
  const audio::Spectrum silence = At(1.6);
  for (int i = 0; i < audio::kSpectrumBins; ++i) ASSERT_LT(silence[i], 1e-3f) << i;
  EXPECT_EQ(SpectrumLevel(stream, 3.0f, 0.0f), 0.0f);
}

TEST_F(ProbeOnTrack, LevelEqualToThresholdGivesZero) {
  audio::SetStreamSeconds(stream, 0.5);
  const float level = SpectrumLevel(stream, 3.0f, 0.0f);
  ASSERT_GT(level, 0.225f);
  EXPECT_EQ(SpectrumLevel(stream, 3.0f, level), 0.0f);
  EXPECT_EQ(SpectrumLevel(stream, 3.0f, std::nextafter(level, 0.0f)), level);
}

TEST_F(ProbeOnTrack, SeekingBackAndForthReadsTheSameSpectrum) {
  const float first = At(2.5)[16];
  At(0.2);
  At(2.9);
  EXPECT_FLOAT_EQ(At(2.5)[16], first);
}

TEST(SpectrumLevel, IsZeroWithoutAStream) {
  EXPECT_EQ(SpectrumLevel(0, 3.0f, 0.0f), 0.0f);
  EXPECT_EQ(SpectrumLevel(12345, 3.0f, -1.0f), 0.0f);
  audio::Spectrum untouched{};
  untouched.fill(7.0f);
  EXPECT_FALSE(audio::GetSpectrum(0, untouched));
  EXPECT_EQ(untouched[1], 7.0f);
}

}  // namespace
