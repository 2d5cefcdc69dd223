// playback_test.cpp -- playing through SDL's disk audio driver, which writes what
// would be heard to a file at real-time pace: the track is heard once from its first
// sample, the position follows it without going back and rests at the end, and
// stopping and freeing let go of the device.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio_library.h"
#include "tests/support/ogg_fixture.h"

namespace {

using namespace std::chrono_literals;

struct Played {
  std::vector<float> left, right;  // what the device was given
  std::vector<int64_t> positions;  // StreamPositionSamples, polled during playback
  std::vector<float> lowBin;       // spectrum bin 1 at each poll
  int64_t lengthSamples = 0;
  std::vector<float> decoded;  // the same file through the decode-only path
  float decodedEndBin = 0.0f;  // its spectrum bin 1 at the track's end
};

// Plays the file to its end plus a little through the disk driver.
Played PlayToDisk(const std::string& path, const std::string& name) {
  Played played;
  const std::string output = fixture::TempDir() + "/" + name + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  EXPECT_TRUE(audio::InitOutput(44100)) << audio::LastError();
  const uint32_t stream = audio::OpenStream(path.c_str());
  EXPECT_NE(stream, 0u) << audio::LastError();
  played.lengthSamples = audio::StreamLengthSamples(stream);
  played.positions.reserve(4000);
  played.lowBin.reserve(4000);
  audio::Spectrum spectrum{};

  audio::StartOutput();
  audio::PlayStream(stream);
  std::optional<std::chrono::steady_clock::time_point> endSeen;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    const int64_t position = audio::StreamPositionSamples(stream);
    played.positions.push_back(position);
    audio::GetSpectrum(stream, spectrum);
    played.lowBin.push_back(spectrum[1]);
    if (position == played.lengthSamples && !endSeen) endSeen = std::chrono::steady_clock::now();
    if (endSeen && std::chrono::steady_clock::now() > *endSeen + 300ms) break;
    std::this_thread::sleep_for(2ms);
  }
  audio::StopOutput();
  played.positions.push_back(audio::StreamPositionSamples(stream));
  audio::GetSpectrum(stream, spectrum);
  played.lowBin.push_back(spectrum[1]);
  audio::FreeAudio();

  const std::string bytes = fixture::ReadBytes(output);
  const size_t frames = bytes.size() / (2 * sizeof(float));
  played.left.resize(frames);
  played.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&played.left[i], bytes.data() + i * 8, 4);
    std::memcpy(&played.right[i], bytes.data() + i * 8 + 4, 4);
  }

  const uint32_t decodeOnly = audio::OpenDecodeStream(path.c_str());
  played.decoded.resize(static_cast<size_t>(audio::StreamLengthSamples(decodeOnly)));
  audio::ReadDecodedSamples(decodeOnly, 0, played.decoded.data(),
                            static_cast<int64_t>(played.decoded.size()));
  audio::SetStreamSeconds(decodeOnly, audio::StreamLengthSeconds(decodeOnly));
  audio::GetSpectrum(decodeOnly, spectrum);
  played.decodedEndBin = spectrum[1];
  audio::FreeStream(decodeOnly);
  return played;
}

size_t FirstSound(const std::vector<float>& samples) {
  size_t i = 0;
  while (i < samples.size() && samples[i] == 0.0f) ++i;
  return i;
}

TEST(Playback, TrackIsHeardOnceFromItsFirstSample) {
  const std::string path = fixture::TempDir() + "/one-second.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(path, {fixture::Cosine(440.0, 0.5, 1.0, 44100)}, 44100));
  const Played played = PlayToDisk(path, "one-second");
  ASSERT_EQ(played.decoded.size(), 44100u);
  ASSERT_GT(std::abs(played.decoded[0]), 0.1f);  // the start is recognisable

  const size_t start = FirstSound(played.left);
  ASSERT_LT(start, played.left.size());
  ASSERT_GE(played.left.size(), start + played.decoded.size() + 4410)
      << "the recording stops before the track has ended";
  for (size_t i = 0; i < played.decoded.size(); ++i) {
    ASSERT_EQ(played.left[start + i], played.decoded[i]) << "sample " << i;
    ASSERT_EQ(played.right[start + i], played.decoded[i]) << "sample " << i;
  }
  // Nothing after the end: the track is not looped.
  for (size_t i = start + played.decoded.size(); i < played.left.size(); ++i) {
    ASSERT_EQ(played.left[i], 0.0f) << "frame " << i;
  }
}

// A full-scale tone on the probe's bin 1 (44100 / 1024 Hz) for one second.
TEST(Playback, PositionNeverGoesBackAndRestsAtTheLength) {
  const std::string path = fixture::TempDir() + "/position.ogg";
  ASSERT_TRUE(
      fixture::WriteOggVorbis(path, {fixture::Cosine(44100.0 / 1024, 1.0, 1.0, 44100)}, 44100));
  const Played played = PlayToDisk(path, "position");
  ASSERT_FALSE(played.positions.empty());
  EXPECT_LT(played.positions.front(), 44100 / 10);
  for (size_t i = 1; i < played.positions.size(); ++i) {
    ASSERT_GE(played.positions[i], played.positions[i - 1]) << "poll " << i;
  }
  // Smoothed between callbacks: the device takes 1024 frames per callback, so a
  // position that only moved with the callbacks would be a multiple of 1024 samples.
  const auto between =
      std::count_if(played.positions.begin(), played.positions.end(),
                    [&](int64_t p) { return p > 0 && p < played.lengthSamples && p % 1024 != 0; });
  EXPECT_GT(between, 20);
  EXPECT_EQ(played.positions.back(), played.lengthSamples);
  // Once at the end, it stays there, also after the device was stopped.
  const auto firstAtEnd =
      std::find(played.positions.begin(), played.positions.end(), played.lengthSamples);
  EXPECT_TRUE(std::all_of(firstAtEnd, played.positions.end(),
                          [&](int64_t p) { return p == played.lengthSamples; }));

  // The spectrum is of the 1024 samples around what is heard: the tone while it plays,
  // and after the end the track's last half window followed by silence, read as the
  // decode-only stream reads it at the track's end.
  for (size_t i = 0; i < played.positions.size(); ++i) {
    const double seconds = static_cast<double>(played.positions[i]) / 44100;
    if (seconds > 0.1 && seconds < 0.9) {
      ASSERT_NEAR(played.lowBin[i], 0.5f, 0.03f) << "at " << seconds << " s";
    }
  }
  EXPECT_GT(played.decodedEndBin, 0.1f);
  EXPECT_LT(played.decodedEndBin, 0.4f);
  EXPECT_NEAR(played.lowBin.back(), played.decodedEndBin, 1e-4f);
}

// A 22050 Hz track lasts as long on a 44100 Hz device: twice the frames, same pitch.
TEST(Playback, TrackAtAnotherRatePlaysAtItsOwnSpeed) {
  const std::string path = fixture::TempDir() + "/rate22050.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(path, {fixture::Cosine(441.0, 0.5, 0.5, 22050)}, 22050));
  const Played played = PlayToDisk(path, "rate22050");
  EXPECT_EQ(played.positions.back(), 11025);

  const size_t start = FirstSound(played.left);
  size_t end = played.left.size();
  while (end > start && played.left[end - 1] == 0.0f) --end;
  EXPECT_NEAR(static_cast<double>(end - start), 22050.0, 3.0);
  int crossings = 0;
  for (size_t i = start + 1; i < end; ++i) {
    crossings += (played.left[i - 1] < 0.0f) != (played.left[i] < 0.0f);
  }
  EXPECT_NEAR(crossings / 2.0 / 0.5, 441.0, 4.0);
}

TEST(Playback, StopAndFreeReleaseTheDevice) {
  const std::string path = fixture::TempDir() + "/release.ogg";
  ASSERT_TRUE(fixture::WriteOggVorbis(path, {fixture::Cosine(440.0, 0.5, 0.3, 44100)}, 44100));
  const std::string output = fixture::TempDir() + "/release.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(audio::InitOutput(44100)) << "round " << round << ": " << audio::LastError();
    const uint32_t stream = audio::OpenStream(path.c_str());
    ASSERT_NE(stream, 0u);
    audio::StartOutput();
    audio::PlayStream(stream);
    std::this_thread::sleep_for(100ms);
    audio::StopOutput();
    audio::FreeAudio();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(audio::StreamPositionSamples(stream), -1);  // freed with the library
    // The device is closed: nothing more reaches its file.
    const size_t size = fixture::ReadBytes(output).size();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fixture::ReadBytes(output).size(), size);
  }
}

}  // namespace
